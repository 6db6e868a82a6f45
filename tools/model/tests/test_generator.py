"""The generator's promise: every annotated beat is where the music's grid puts it."""

import json
import os
import tempfile
import unittest
from unittest import mock

import mido
import numpy as np

from tests import context  # noqa: F401

import drum_kits
import groove
import make_dataset
import midi_io
import music
import tempo_map


class TempoMapTest(unittest.TestCase):
    def test_steady_map_places_beats_and_fractions(self):
        tempo = tempo_map.TempoMap.from_bpm(tempo_map.steady_curve(8, 120.0), start_time=1.0)
        np.testing.assert_allclose(tempo.time_of([0, 1, 2.5, 10]), [1.0, 1.5, 2.25, 6.0])
        self.assertAlmostEqual(tempo.mean_bpm(), 120.0)

    def test_expressive_curves_stay_in_the_decodable_range(self):
        rng = np.random.default_rng(3)
        for bpm in (55.0, 120.0, 230.0):
            for curve in (tempo_map.drift_curve(400, bpm, rng), tempo_map.rubato_curve(400, bpm, 3, rng)):
                self.assertTrue(np.all(curve >= tempo_map.MIN_LOCAL_BPM))
                self.assertTrue(np.all(curve <= tempo_map.MAX_LOCAL_BPM))
                self.assertGreater(np.std(curve), 0.0)

    def test_rejects_beats_that_do_not_advance(self):
        with self.assertRaises(ValueError):
            tempo_map.TempoMap([0.0, 0.5, 0.5])


class ArrangerTest(unittest.TestCase):
    def test_every_style_and_meter_writes_valid_music_inside_the_piece(self):
        for style in music.STYLES.values():
            for meter in style.meters:
                for bpm, seed in ((sum(style.tempo) / 2, 0), (sum(style.tempo) / 2, 1), (style.tempo[0], 2)):
                    piece = music.compose_piece(style.name, meter, 12, bpm, np.random.default_rng(seed))
                    with self.subTest(style=style.name, meter=meter, bpm=bpm, seed=seed):
                        self.assertTrue(piece.notes)
                        starts = np.array([n.start for n in piece.notes])
                        self.assertGreaterEqual(starts.min(), piece.first_beat)
                        self.assertLessEqual(starts.max(), piece.last_beat + 1e-9)
                        self.assertTrue(all(0 <= n.pitch <= 127 and 1 <= n.velocity <= 127 for n in piece.notes))
                        self.assertTrue(all(n.channel in piece.programs for n in piece.notes))
                        self.assertEqual(piece.last_beat % meter, 0, "the piece ends on a downbeat")

    def test_slow_broken_chords_start_every_beat_on_their_lowest_note(self):
        checked = 0
        for name in ("classical_piano", "fingerstyle", "strings", "ballad"):
            for seed in range(6):
                piece = music.compose_piece(name, 4, 8, 62.0, np.random.default_rng(seed))
                if piece.description["comp"] not in ("arpeggio", "alberti", "travis"):
                    continue
                comp = [n for n in piece.notes if n.channel == music.COMP and n.start < 8 * 4 + piece.first_beat]
                for beat in range(int(piece.first_beat) + 4, 8 * 4):
                    notes = [n for n in comp if beat <= n.start < beat + 1]
                    on_beat = [n.pitch for n in notes if n.start == beat]
                    with self.subTest(style=name, seed=seed, beat=beat):
                        self.assertEqual(len(on_beat), 1)
                        self.assertEqual(on_beat[0], min(n.pitch for n in notes))
                        self.assertGreaterEqual(len(notes), 2)
                checked += 1
        self.assertGreater(checked, 4)

    def test_percussion_free_styles_have_no_drums(self):
        for name in ("chorale", "strings", "fingerstyle", "pads", "classical_piano", "tango"):
            piece = music.compose_piece(name, music.STYLES[name].meters[0], 16, 90, np.random.default_rng(1))
            self.assertNotIn(music.DRUMS, piece.programs, name)

    def test_annotations_number_the_beats_of_each_bar(self):
        piece = music.compose_piece("waltz", 3, 8, 120, np.random.default_rng(2))
        tempo = tempo_map.TempoMap.from_bpm(tempo_map.steady_curve(piece.last_beat + 4, 120.0), 0.5)
        beats = midi_io.beat_annotations(piece, tempo)
        positions = [p for _, p in beats]
        self.assertEqual(positions[-1], 1)
        expected = [(b % 3) + 1 for b in range(piece.first_beat, piece.last_beat + 1)]
        self.assertEqual(positions, expected)
        np.testing.assert_allclose(np.diff([t for t, _ in beats]), 0.5)

    def test_click_tracks_click_every_beat_with_the_downbeat_accented(self):
        for seed in range(12):
            with self.subTest(seed=seed):
                piece = music.compose_click_track(5, 6, np.random.default_rng(seed))
                beats = [n for n in piece.notes if float(n.start).is_integer()]
                self.assertEqual([n.start for n in beats], list(range(piece.last_beat + 1)))
                self.assertEqual(piece.last_beat, 30)
                downbeats = [n for n in beats if n.start % 5 == 0]
                others = [n for n in beats if n.start % 5 != 0]
                # Louder, or a sound of its own, on every downbeat.
                accented = piece.description["accent"] != piece.description["other"] or \
                    min(n.velocity for n in downbeats) > np.mean([n.velocity for n in others])
                self.assertTrue(accented)
                self.assertTrue(all(n.velocity < min(b.velocity for b in beats) for n in piece.notes
                                    if not float(n.start).is_integer()))

    def test_swing_moves_only_off_beats(self):
        self.assertEqual(music.swing_position(3.0, 0.66), 3.0)
        self.assertAlmostEqual(music.swing_position(3.5, 0.66), 3.66)
        quarter, three_quarters = music.swing_position(0.25, 0.66), music.swing_position(0.75, 0.66)
        self.assertTrue(0 < quarter < 0.66 < three_quarters < 1.0)


class MidiTimingTest(unittest.TestCase):
    def test_written_notes_fall_on_the_tempo_map(self):
        piece = music.Piece(4, 2, [music.Note(b, 0.5, 60, 90, 0) for b in range(8)], {0: 0}, 0, 7, "test", "")
        bpm = tempo_map.rubato_curve(12, 100.0, 4, np.random.default_rng(0))
        tempo = tempo_map.TempoMap.from_bpm(bpm, 0.25)
        still = midi_io.Performance(0.0, {0: 0.0}, {0: 100}, {0: 64}, 0)
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "x.mid")
            midi_io.write_midi(path, piece, tempo, still, np.random.default_rng(0))
            onsets, now = [], 0.0
            for message in mido.MidiFile(path):      # iteration yields delta times in seconds
                now += message.time
                if message.type == "note_on":
                    onsets.append(now)
        np.testing.assert_allclose(onsets, tempo.time_of(np.arange(8)), atol=0.0006)


def write_groove_fixture(folder: str, name: str, bpm: int, meter: int, first_tick: int, bars: int) -> str:
    """A click-perfect drum file: a kick on every beat from `first_tick`, louder on bar lines."""
    midi = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm)))
    track.append(mido.MetaMessage("time_signature", numerator=meter, denominator=4))
    previous = 0
    for tick in range(first_tick, bars * meter * 480, 480):
        velocity = 120 if tick % (meter * 480) == 0 else 60
        track.append(mido.Message("note_on", channel=9, note=36, velocity=velocity, time=tick - previous))
        track.append(mido.Message("note_off", channel=9, note=36, velocity=0, time=10))
        previous = tick + 10
    path = os.path.join(folder, "drummer1", "session1", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    midi.save(path)
    return path


class GrooveArrangementTest(unittest.TestCase):
    def test_drum_hits_land_on_the_annotated_beats(self):
        cases = [  # (file name, bpm, meter, first tick, bars, lead-in bars, accompaniment, segment start bar)
            ("1_rock_100_beat_4-4.mid", 100, 4, 0, 6, 0, "pop", 0),
            ("2_jazz_140_fill_3-4.mid", 140, 3, 480, 4, 2, "swing", 0),
            ("3_funk_90_beat_4-4.mid", 90, 4, 3 * 480, 8, 1, "funk", 2),
            ("4_rock_120_beat_4-4.mid", 120, 4, 960, 4, 0, None, 0),
        ]
        for name, bpm, meter, first_tick, bars, lead_in, accompaniment, first_bar in cases:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as root:
                path = write_groove_fixture(root, name, bpm, meter, first_tick, bars)
                recording = groove.parse_name(root, path)
                self.assertEqual((recording.bpm, recording.meter), (bpm, meter))
                drums = groove.load_drums(recording)
                for seed in range(4):      # different seeds give pickups or none
                    piece = groove.arrange(recording, drums, first_bar, bars - first_bar, lead_in, bpm,
                                           accompaniment, np.random.default_rng(seed))
                    tempo = tempo_map.TempoMap.from_bpm(tempo_map.steady_curve(piece.last_beat + 8, bpm), 0.3)
                    beats = dict(midi_io.beat_annotations(piece, tempo))
                    kicks = [n for n in piece.notes if n.channel == music.DRUMS and n.pitch == 36]
                    self.assertTrue(kicks)
                    for time, note in zip(tempo.time_of([n.start for n in kicks]), kicks):
                        nearest = min(beats, key=lambda t: abs(t - time))
                        self.assertAlmostEqual(nearest, time, places=6)
                        self.assertEqual(beats[nearest] == 1, note.velocity == 120,
                                         "loud kicks are exactly the downbeats")

    def test_names_that_do_not_follow_the_convention_are_rejected(self):
        with tempfile.TemporaryDirectory() as root:
            with self.assertRaises(ValueError):
                groove.parse_name(root, os.path.join(root, "drummer1", "session1", "rock.mid"))


class PlanTest(unittest.TestCase):
    def test_plans_are_reproducible_and_keep_held_out_material_out_of_training(self):
        self.assertEqual(make_dataset.plan_generated(7, "train"), make_dataset.plan_generated(7, "train"))
        held_out = {name for name, (_, weight) in make_dataset.SOUNDFONTS.items() if weight == 0}
        self.assertTrue(held_out)
        train_fonts = {make_dataset.plan_generated(seed, "train")["soundfont"] for seed in range(1, 200)}
        self.assertFalse(train_fonts & held_out)
        test_fonts = {make_dataset.plan_generated(seed, "test")["soundfont"] for seed in range(200_000, 200_100)}
        self.assertTrue(test_fonts & held_out)
        starts = sorted(make_dataset.SEED_BASE.values()) + [make_dataset.CI_SEED_BASE]
        self.assertEqual(len(set(starts)), len(starts))

    def test_extra_validation_pieces_are_composed_validation_pieces_of_their_own_seeds(self):
        regular = make_dataset.plan_all(None, 2.0, 0, 150.0)
        extra = make_dataset.plan_all(None, 2.0, 0, 150.0, extra_validation_hours=0.5)[len(regular):]
        self.assertEqual(extra[0], make_dataset.plan_generated(150_000, "validation"))
        self.assertTrue(all(job["split"] == "validation" and job["source"] == "generated" for job in extra))
        seconds = sum(job["bars"] * job["meter"] * 60.0 / job["bpm"] for job in extra)
        self.assertGreaterEqual(seconds, 1800)
        self.assertFalse({job["seed"] for job in extra} & {job["seed"] for job in regular})

    def test_tempo_variants_play_training_pieces_note_for_note_at_another_tempo(self):
        regular = make_dataset.plan_all(None, 2.0, 0, 150.0)
        variants = make_dataset.plan_all(None, 2.0, 0, 150.0, tempo_variant_share=0.5)[len(regular):]
        originals = {job["id"]: job for job in regular}
        composed = [job for job in regular if job["source"] == "generated" and job["split"] == "train"]
        self.assertLess(abs(len(variants) / len(composed) - 0.5), 0.2)
        for variant in variants:
            original = originals[variant["id"].rsplit("-x", 1)[0]]
            self.assertEqual((original["split"], original["source"]), ("train", "generated"))
            factor = variant["bpm"] / original["bpm"]
            self.assertTrue(any(abs(factor - f) < 0.01 for f in make_dataset.TEMPO_FACTORS), factor)
            self.assertTrue(make_dataset.MIN_BPM <= variant["bpm"] <= make_dataset.MAX_BPM)
        variant = variants[0]
        original = originals[variant["id"].rsplit("-x", 1)[0]]
        (piece, tempo), (fast_or_slow, other_tempo) = map(make_dataset.build_piece, (original, variant))
        self.assertEqual(piece, fast_or_slow)
        beats, other_beats = (midi_io.beat_annotations(p, t) for p, t in ((piece, tempo), (piece, other_tempo)))
        self.assertEqual([p for _, p in beats], [p for _, p in other_beats])
        ratio = np.diff([t for t, _ in beats]) / np.diff([t for t, _ in other_beats])
        # An expressive curve is kept inside the decodable range, so a beat may differ a little.
        self.assertGreater(np.mean(np.abs(ratio / (variant["bpm"] / original["bpm"]) - 1) < 1e-3), 0.95)

    def test_recorded_kits_play_a_share_of_the_drums_and_one_kit_only_outside_training(self):
        regular = make_dataset.plan_all(None, 4.0, 0, 150.0, click_hours=0.5)
        recorded = make_dataset.plan_all(None, 4.0, 0, 150.0, click_hours=0.5, recorded_drum_share=0.5)
        self.assertEqual(len(regular), len(recorded))
        kits = {}
        for before, after in zip(regular, recorded):
            kit = after.pop("drum_kit", None)
            self.assertEqual(before, after)                # nothing else changes: those files are reused
            if kit is not None:
                self.assertNotEqual(before["source"], "click")
                self.assertTrue(any(music.STYLES[before["style"]].drums))
                self.assertTrue(-14 <= kit["level_db"] <= -2)
                kits.setdefault(before["split"], []).append(kit["name"])
        self.assertNotIn(drum_kits.HELD_OUT_KIT, kits["train"])
        self.assertGreater(len(set(kits["train"])), 5)
        for split in ("validation", "test"):
            self.assertEqual(set(kits[split]), {drum_kits.HELD_OUT_KIT})
        percussive = [job for job in regular if job["split"] == "train" and job["source"] == "generated"
                      and any(music.STYLES[job["style"]].drums)]
        self.assertAlmostEqual(len(kits["train"]) / len(percussive), 0.5, delta=0.1)

    def test_resuming_reuses_only_files_rendered_from_the_same_plan(self):
        job = make_dataset.plan_generated(11, "train")
        other = make_dataset.plan_generated(12, "train")
        with tempfile.TemporaryDirectory() as out:
            where = make_dataset.paths(out, job)
            for path in list(where.values()) + [os.path.join(out, "train", "gen-999999.wav")]:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as handle:
                    handle.write("{}")
            self.assertFalse(make_dataset.is_done(out, job))          # no fingerprint yet
            with open(where["meta"], "w") as handle:
                json.dump({"fingerprint": make_dataset.job_fingerprint(job)}, handle)
            self.assertTrue(make_dataset.is_done(out, job, recompose=False))
            self.assertFalse(make_dataset.is_done(out, job))          # not the music the arranger writes
            make_dataset.write_job_midi(job, where["midi"])
            self.assertTrue(make_dataset.is_done(out, job))
            changed = dict(job, soundfont="opl3" if job["soundfont"] != "opl3" else "fluidr3")
            self.assertFalse(make_dataset.is_done(out, changed))
            self.assertEqual(make_dataset.remove_stale_files(out, [job, other]), 1)
            self.assertTrue(os.path.exists(where["audio"]))

    def test_rendering_some_splits_keeps_the_plan_and_the_other_splits_files(self):
        arguments = ["--groove", "", "--generated-hours", "0.05", "--click-hours", "0", "--workers", "1"]
        plan = make_dataset.plan_all(None, 0.05, 0, 150.0)
        chosen = make_dataset.in_splits(plan, {"validation", "test"})
        self.assertEqual(chosen, [job for job in plan if job["split"] != "train"])
        self.assertEqual({job["split"] for job in chosen}, {"validation", "test"})
        with tempfile.TemporaryDirectory() as out:
            # Every chosen job already rendered (as far as resuming can tell), and one training file.
            for job in chosen + [plan[0]]:
                where = make_dataset.paths(out, job)
                for path in where.values():
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                make_dataset.write_job_midi(job, where["midi"])
                for key in ("audio", "beats"):
                    with open(where[key], "w") as handle:
                        handle.write("x")
                with open(where["meta"], "w") as handle:
                    json.dump(dict(job, fingerprint=make_dataset.job_fingerprint(job), sample_rate=44100,
                                   duration=1.0, beats=1, tempo=100.0), handle)
            with mock.patch.object(make_dataset, "check_tools"):
                self.assertEqual(make_dataset.main(arguments + ["--out", out, "--splits", "validation,test"]), 0)
                with self.assertRaises(SystemExit):
                    make_dataset.main(arguments + ["--out", out, "--splits", "training"])
            self.assertTrue(os.path.exists(make_dataset.paths(out, plan[0])["audio"]))
            with open(os.path.join(out, "manifest.csv"), encoding="utf-8") as manifest:
                listed = [row.split(",")[0] for row in manifest.read().splitlines()[1:]]
            self.assertEqual(sorted(listed), sorted(job["id"] for job in chosen))

    def test_tempo_and_meter_cover_the_requested_ranges(self):
        plans = [make_dataset.plan_generated(seed, "train") for seed in range(1, 600)]
        bpms = np.array([p["bpm"] for p in plans])
        self.assertGreaterEqual(bpms.min(), make_dataset.MIN_BPM)
        self.assertLessEqual(bpms.max(), make_dataset.MAX_BPM)
        # Log-uniform: about as many pieces below the geometric middle as above it.
        middle = np.sqrt(make_dataset.MIN_BPM * make_dataset.MAX_BPM)
        self.assertAlmostEqual(np.mean(bpms < middle), 0.5, delta=0.08)
        meters = {p["meter"] for p in plans}
        self.assertEqual(meters, {2, 3, 4, 5, 6, 7})
        self.assertTrue(any(not any(music.STYLES[p["style"]].drums) for p in plans))


if __name__ == "__main__":
    unittest.main()

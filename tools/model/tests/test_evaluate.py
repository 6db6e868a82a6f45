"""The evaluation table, fed with fake bench output."""

import io
import json
import os
import stat
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

import numpy as np

from tests import context  # noqa: F401

import annotations
import evaluate
import pulse_evidence


def bench_line(name, beats, tempo, status="ok"):
    return json.dumps({"file": name, "status": status, "tempo": tempo, "beats": beats})


def grid(start, period, count, meter, first_position=1):
    """Rows [time, beatInBar, beatsInBar] of a steady beat."""
    return [[start + k * period, (first_position - 1 + k) % meter + 1, meter] for k in range(count)]


class EvaluateTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        reference = grid(0.5, 0.5, 60, 4, first_position=3)      # 120 bpm, 4/4, pickup of two beats
        for name in ("a", "b", "c", "d"):
            open(os.path.join(self.folder, name + ".wav"), "wb").close()
            annotations.write_annotations(os.path.join(self.folder, name + ".beats"),
                                          [(t, p) for t, p, _ in reference])
        self.reference = reference

    def run_evaluate(self, lines, *extra):
        output_path = os.path.join(self.folder, "bench.jsonl")
        with open(output_path, "w") as out:
            out.write("\n".join(lines) + "\n")
        json_path = os.path.join(self.folder, "results.json")
        text = io.StringIO()
        with redirect_stdout(text):
            code = evaluate.main([self.folder, "--bench-output", output_path, "--json", json_path, *extra])
        self.assertEqual(code, 0)
        with open(json_path) as source:
            return json.load(source), text.getvalue()

    def test_scores_per_file_and_mean(self):
        half_tempo = [row[:1] + [(k % 2) + 1, 2] for k, row in enumerate(self.reference[::2])]
        shifted = [[t + 0.1, p, m] for t, p, m in self.reference]
        three = grid(0.5, 0.5, 60, 3)
        ringing_on = self.reference + [[self.reference[-1][0] + 0.5 * k, 1, 4] for k in range(1, 5)]
        results, table = self.run_evaluate([
            bench_line("/x/a.wav", ringing_on, 120.0),
            bench_line("b.wav", half_tempo, 60.0),
            bench_line("c.wav", shifted, 123.0),
            bench_line("d.wav", three, 126.0),
        ])
        by_file = {r["file"]: r for r in results["files"]}
        a, b, c, d = by_file["a.wav"], by_file["b.wav"], by_file["c.wav"], by_file["d.wav"]
        # Beats after the annotated end (the audio ringing on) are not counted.
        self.assertEqual((a["F"], a["CMLt"], a["AMLt"], a["DF"], a["tempo_ok"], a["bar_ok"]),
                         (1.0, 1.0, 1.0, 1.0, True, True))
        self.assertAlmostEqual(b["F"], 2 / 3, delta=0.01)    # every other beat: precision 1, recall 1/2
        self.assertEqual(b["AMLt"], 1.0)                     # half tempo counts as an allowed metrical level
        self.assertEqual(b["CMLt"], 0.0)
        self.assertFalse(b["tempo_ok"])
        self.assertEqual(c["F"], 0.0)                        # 100 ms late is outside the 70 ms window
        self.assertTrue(c["tempo_ok"])                       # 2.5 % off
        self.assertFalse(d["tempo_ok"])                      # 5 % off
        self.assertEqual((d["bar"], d["bar_ok"]), (3, False))
        self.assertEqual(a["reference_bar"], 4)
        self.assertAlmostEqual(results["mean"]["F"], np.mean([r["F"] for r in results["files"]]))
        self.assertEqual(results["mean"]["tempo_ok"], 0.5)
        self.assertIn("mean of 4 files", table)

    def test_the_bar_counts_the_beats_after_the_annotated_end(self):
        reference = grid(0.5, 0.5, 30, 3)
        times = np.array([t for t, _, _ in reference])
        positions = np.array([p for _, p, _ in reference])
        ringing_on = reference + grid(15.5, 0.5, 4, 4)               # a bar of 4 in the last chord's ring
        result = evaluate.score_file(times, positions, {"status": "ok", "tempo": 120.0, "beats": ringing_on}, 5.0)
        self.assertEqual((result["F"], result["DF"]), (1.0, 1.0))
        self.assertEqual((result["bar"], result["reference_bar"], result["bar_ok"]), (4, 3, False))

    def test_long_files_get_means_of_their_own(self):
        short = grid(0.5, 0.5, 20, 4)                                # annotated beats end at 10 s
        annotations.write_annotations(os.path.join(self.folder, "d.beats"), [(t, p) for t, p, _ in short])
        results, table = self.run_evaluate([bench_line(f"{name}.wav", self.reference, 120.0) for name in "abc"]
                                           + [bench_line("d.wav", [], 0.0, status="no beats")])
        self.assertEqual(results["mean"]["files"], 4)
        self.assertEqual(results["mean"]["long"]["files"], 3)
        self.assertEqual(results["mean"]["long"]["F"], 1.0)
        self.assertIn("mean of 3 files of 15 s or more", table)
        results, _ = self.run_evaluate([bench_line("a.wav", self.reference, 120.0)], "--long-seconds", "60")
        self.assertIsNone(results["mean"]["long"])

    def test_failed_or_missing_analyses_score_zero(self):
        results, table = self.run_evaluate([bench_line("a.wav", self.reference, 120.0),
                                            bench_line("b.wav", [], 0.0, status="no beats")])
        by_file = {r["file"]: r for r in results["files"]}
        self.assertEqual(by_file["b.wav"]["status"], "no beats")
        self.assertEqual(by_file["c.wav"]["status"], "missing")
        self.assertEqual(by_file["c.wav"]["F"], 0.0)
        self.assertEqual(results["mean"]["failed"], 3)
        self.assertIn("analysis failed: no beats", table)

    def test_clips_within_the_trim_have_no_beat_scores(self):
        # (annotated beats, bench record, expected F, expected DF, tempo right)
        clip = grid(0.5, 0.5, 6, 4)                                  # 0.5 to 3 s: nothing past the trim
        downbeats_early = grid(0.5, 0.5, 12, 4)                      # beats to 6 s, the last downbeat at 4.5 s
        cases = [
            (clip, {"status": "ok", "tempo": 120.0, "beats": clip}, None, None, True),
            (clip, {"status": "no beats"}, None, None, False),
            (downbeats_early, {"status": "ok", "tempo": 120.0, "beats": downbeats_early}, 1.0, None, True),
            (downbeats_early, {"status": "no beats"}, 0.0, None, False),
        ]
        for reference, record, f, df, tempo_ok in cases:
            times = np.array([t for t, _, _ in reference])
            positions = np.array([p for _, p, _ in reference])
            result = evaluate.score_file(times, positions, record, 5.0)
            self.assertEqual((result["F"], result["DF"], result["tempo_ok"]), (f, df, tempo_ok))
            self.assertEqual(result["CMLt"] is None, f is None)

        annotations.write_annotations(os.path.join(self.folder, "d.beats"), [(t, p) for t, p, _ in clip])
        shifted = [[t + 0.1, p, m] for t, p, m in self.reference]
        results, table = self.run_evaluate([bench_line("a.wav", self.reference, 120.0),
                                            bench_line("b.wav", self.reference, 120.0),
                                            bench_line("c.wav", shifted, 120.0),
                                            bench_line("d.wav", clip, 120.0)])
        mean = results["mean"]
        self.assertAlmostEqual(mean["F"], 2 / 3)                     # the clip is left out, not scored 0
        self.assertEqual((mean["beat_files"], mean["downbeat_files"], mean["tempo_ok"]), (3, 3, 1.0))
        self.assertIn("    -     -     -     -", table)
        self.assertIn("(F, CMLt, AMLt over 3 files, DF over 3)", table)

    def test_runs_the_bench_program(self):
        bench = os.path.join(self.folder, "fake_bench")
        reference = json.dumps(self.reference)
        with open(bench, "w") as out:
            out.write(f"#!{sys.executable}\nimport json, sys\n"
                      f"for path in sys.argv[1:]:\n"
                      f"    print(json.dumps({{'file': path, 'status': 'ok', 'tempo': 120.0, "
                      f"'beats': {reference}}}))\n")
        os.chmod(bench, os.stat(bench).st_mode | stat.S_IXUSR)
        text = io.StringIO()
        with redirect_stdout(text):
            self.assertEqual(evaluate.main([self.folder, "--bench", bench]), 0)
        self.assertEqual(text.getvalue().count("1.000 1.000 1.000 1.000"), 6)   # four files and both means

    def test_bad_input_is_an_error(self):
        open(os.path.join(self.folder, "e.wav"), "wb").close()   # audio without annotations
        with redirect_stdout(io.StringIO()):
            self.assertEqual(evaluate.main([self.folder, "--bench-output", os.devnull]), 1)
        with self.assertRaises(ValueError):
            evaluate.parse_bench_output("{not json}\n")


class OctaveTest(unittest.TestCase):
    def test_tempo_classes(self):
        cases = [(120.0, "ok"), (123.0, "ok"), (126.0, "other"), (240.0, "twice"), (249.0, "twice"),
                 (252.0, "other"), (60.0, "half"), (58.0, "half"), (57.0, "other"), (180.0, "other"),
                 (40.0, "other"), (None, "other")]
        for tempo, expected in cases:
            self.assertEqual(evaluate.tempo_class(tempo, 120.0), expected, tempo)

    def test_means_per_source_and_drum_sound_with_the_octave_shares(self):
        folder = tempfile.mkdtemp()
        meta = os.path.join(folder, "meta")
        os.makedirs(meta)
        reference = grid(0.5, 0.5, 60, 4)
        kits = {"groove-a": {"name": "h2-x"}, "gen-b": {"name": "h2-x"}, "gen-c": None, "click-d": None}
        for name, kit in kits.items():
            open(os.path.join(folder, name + ".wav"), "wb").close()
            annotations.write_annotations(os.path.join(folder, name + ".beats"), [(t, p) for t, p, _ in reference])
            with open(os.path.join(meta, name + ".json"), "w") as out:
                json.dump({"drum_kit": kit} if kit else {}, out)
        double = sorted(reference + [[t + 0.25, 0, 8] for t, _, _ in reference])
        bench = os.path.join(folder, "bench.jsonl")
        with open(bench, "w") as out:
            out.write("\n".join([bench_line("groove-a.wav", reference, 120.0),
                                  bench_line("gen-b.wav", reference[::2], 60.0),
                                  bench_line("gen-c.wav", double, 240.0),
                                  bench_line("click-d.wav", [], 0.0, status="no beats")]) + "\n")
        json_path = os.path.join(folder, "results.json")
        text = io.StringIO()
        with redirect_stdout(text):
            code = evaluate.main([folder, "--bench-output", bench, "--json", json_path, "--meta", meta])
        self.assertEqual(code, 0)
        with open(json_path) as source:
            means = json.load(source)["mean"]
        shares = lambda m: tuple(m[k] for k in ("tempo_ok", "tempo_twice", "tempo_half", "tempo_other"))
        self.assertEqual(shares(means), (0.25, 0.25, 0.25, 0.25))
        subsets = means["subsets"]
        self.assertEqual(shares(subsets["composed"]), (0.0, 0.5, 0.5, 0.0))
        self.assertEqual(shares(subsets["Groove + accompaniment"]), (1.0, 0.0, 0.0, 0.0))
        self.assertEqual(shares(subsets["click tracks"]), (0.0, 0.0, 0.0, 1.0))     # a failed analysis
        self.assertEqual(shares(subsets["drums from kit h2-x"]), (0.5, 0.0, 0.5, 0.0))
        self.assertEqual(subsets["drums from the soundfont (or none)"]["files"], 2)
        self.assertEqual(subsets["composed"]["CMLt"], 0.0)
        self.assertAlmostEqual(subsets["composed"]["AMLt"], 1.0, delta=0.01)
        table = text.getvalue()
        self.assertIn("tempo twice 25.0%, half 25.0%, other 25.0%", table)
        self.assertIn("mean of 2 files: composed", table)
        self.assertIn("120.0/60.0/2", table)


class ReferenceBarTest(unittest.TestCase):
    def test_most_common_bar_length(self):
        cases = [([3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1], 4), ([1, 2, 3, 1, 2, 3, 1], 3), ([2, 1, 2, 1, 2, 1, 2], 2)]
        for positions, expected in cases:
            self.assertEqual(evaluate.reference_bar_length(np.array(positions)), expected)


if __name__ == "__main__":
    unittest.main()


class PulseEvidenceTest(unittest.TestCase):
    @staticmethod
    def pulse(typical, moments, contrast, beat_share=0.6, repetition=0.3, onset_share=0.9, frames=None):
        pulse = {"typical": typical, "moments": moments, "contrast": contrast, "beat_share": beat_share,
                 "repetition": repetition, "onset_share": onset_share}
        if frames is not None:
            pulse["frames"] = frames
        return pulse

    def record(self, name, frames, pulse, beats):
        return {"file": name, "beats": [[1.0, 1, 4]] if beats else [], "audio_seconds": frames / 100,
                "parts": [{"frames": frames, "heard": [0, frames], "sounding": [0, frames], "pulse": pulse}]}

    def test_margins_per_part_on_each_side(self):
        music = [self.record("aligned", 4000, self.pulse(0.02, 0.9, 0.5), True),
                 self.record("weak", 600, self.pulse(0.08, 0.5, 0.2), True),            # decided by its contrast
                 self.record("missed", 6000, self.pulse(0.004, 0.7, 0.08), True),       # decided by the quiet part
                 self.record("looped", 6000, self.pulse(0.01, 0.9, 0.3, 0.4, 0.8, 0.3), True),
                 self.record("sparse", 6000, self.pulse(0.01, 0.9, 0.3, 0.2, 0.5, 0.9), True),  # does not repeat
                 self.record("clip", 150, self.pulse(0.02, 0.2, 0.18), True)]           # too short to judge
        negatives = [self.record("noise", 4000, self.pulse(0.04, 0.58, 0.08), False),
                     self.record("tone", 4000, self.pulse(0.07, 0.33, 0.17), False),
                     self.record("sweep", 6000, self.pulse(0.01, 0.9, 0.2, 0.2, 0.8, 0.5), False),
                     self.record("siren", 6000, self.pulse(0.01, 0.8, 0.3, 0.5, 0.9, 0.05), False),
                     self.record("flickering noise", 6000, self.pulse(0.04, 0.55, 0.09), False),
                     self.record("silence", 6000, None, False)]                         # never decoded
        found = pulse_evidence.closest(music, True)
        self.assertAlmostEqual(found["clear"][0], 0.5 - 0.3 - 2 * 0.08)
        self.assertEqual(found["clear"][1], "weak")
        self.assertAlmostEqual(found["contrast"][0], 0.07)
        self.assertAlmostEqual(found["quiet"][0], 0.7 - 0.55 - 5 * 0.004)
        self.assertAlmostEqual(found["beat share"][0], 0.4 - 0.29)
        self.assertAlmostEqual(found["onset share"][0], 0.3 - 0.09)
        self.assertAlmostEqual(found["repetition"][0], 0.6 - 0.5)
        self.assertEqual(found["repetition"][1], "sparse")
        found = pulse_evidence.closest(negatives, False)
        self.assertAlmostEqual(found["clear"][0], 0.3 + 2 * 0.07 - 0.33)      # the tone's beats stand out
        self.assertEqual(found["clear"][1], "tone")
        self.assertAlmostEqual(found["contrast"][0], 0.04)
        self.assertEqual(found["contrast"][1], "flickering noise")
        self.assertAlmostEqual(found["beat share"][0], 0.29 - 0.2)
        self.assertAlmostEqual(found["onset share"][0], 0.09 - 0.05)
        self.assertAlmostEqual(found["repetition"][0], 0.8 - 0.6)
        for record in music:
            self.assertTrue(pulse_evidence.is_confirmed(record), record["file"])
        for record in negatives:
            self.assertFalse(pulse_evidence.is_confirmed(record), record["file"])

    def test_short_streams_are_asked_for_evidence_in_proportion(self):
        weak = self.pulse(0.0, 0.2, 0.07)   # two thirds of the clear moments, half the contrast
        for frames, expected in ((199, True), (200, True), (250, True), (275, False), (300, False)):
            self.assertEqual(pulse_evidence.look_confirms(weak, frames), expected, frames)

    def test_tones_are_steady_at_their_level(self):
        rng = np.random.default_rng(1)
        chord = pulse_evidence.tone(0.5, [110.0, 220.0, 330.0], -20.0, True, rng)
        self.assertEqual(chord.shape, (22050, 2))
        self.assertAlmostEqual(float(np.max(np.abs(chord))), 0.1, places=6)
        np.testing.assert_array_equal(chord[:, 0], chord[:, 1])

    def test_repeaters_glide_over_their_range_once_a_period(self):
        sounds = pulse_evidence.repeater_frequencies(seconds=20.0)
        rate = pulse_evidence.RATE
        siren = sounds["siren4s"]
        self.assertAlmostEqual(float(siren.min()), 650.0, places=3)
        self.assertAlmostEqual(float(siren.max()), 1500.0, places=3)
        np.testing.assert_allclose(siren[:4 * rate], siren[4 * rate:8 * rate], atol=1e-6)
        sweep = sounds["sweeplog5s"]
        self.assertAlmostEqual(float(sweep[0]), 100.0)
        self.assertGreater(float(sweep[5 * rate - 1]), 4990.0)
        self.assertAlmostEqual(float(sweep[5 * rate]), 100.0)                  # and again from the start
        up_down = sounds["updown10s"]
        self.assertAlmostEqual(float(up_down[5 * rate]), 5000.0, places=3)
        wave = pulse_evidence.glide(siren, -20.0, odd_harmonics=True)
        self.assertAlmostEqual(float(np.max(np.abs(wave))), 0.1, places=6)

    def test_variants_of_a_file(self):
        rate = pulse_evidence.RATE
        rng = np.random.default_rng(2)
        music = np.repeat(np.sin(np.arange(10 * rate) * 0.05)[:, None], 2, axis=1) * 0.5
        variants = pulse_evidence.variants_of(music, rate, rng)
        np.testing.assert_allclose(variants["gain-20"], music * 0.1)
        noise = variants["pink10"] - music
        self.assertAlmostEqual(10 * np.log10(np.mean(music ** 2) / np.mean(noise ** 2)), 10.0, places=6)
        self.assertEqual(len(variants["loop3"]), 3 * rate)
        np.testing.assert_array_equal(variants["loop3"], music[5 * rate:8 * rate])
        self.assertIsNone(variants["loop8"])                                   # 10 s hold no 8 s from 5 s on

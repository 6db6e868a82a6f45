"""The sampler of recorded drum kits, on a small kit written by the test."""

import os
import tempfile
import unittest
from unittest import mock

import mido
import numpy as np

from tests import context

import audio
import drum_kits

RATE = audio.RENDER_RATE

# instrument name -> [(file, min velocity, max velocity, rate, channels, length, value)]; the
# samples are constant, so a sound tells by its value which layer played it.
FIXTURE = {
    "Kick": [("kick-soft.wav", 0.0, 0.5, RATE, 1, 4000, 0.1), ("kick-hard.wav", 0.5, 1.0, RATE, 1, 4000, 0.4)],
    "Snare Roll": [("roll.wav", 0.0, 1.0, RATE, 1, 4000, 0.9)],
    "Snare": [("snare.wav", 0.0, 1.0, 48000, 2, 4800, 0.2)],
    "Hi-Hat Closed": [("closed.wav", 0.0, 1.0, RATE, 1, 1000, 0.05)],
    "Hi-Hat Open": [("open.wav", 0.0, 1.0, RATE, 1, 20000, 0.3)],
    "Tom Floor": [("floor.wav", 0.0, 1.0, RATE, 1, 2000, 0.25)],
    "Tom 1": [("rack.wav", 0.0, 1.0, RATE, 1, 2000, 0.35)],
}
LEAD_SILENCE = 300          # samples of silence before every sample's attack


def write_fixture_kit(folder: str) -> None:
    import soundfile

    parts = []
    for name, layers in FIXTURE.items():
        xml_layers = []
        for filename, low, high, rate, channels, length, value in layers:
            data = np.full((length, channels), value, dtype=np.float32)
            data[:LEAD_SILENCE] = 0.0
            soundfile.write(os.path.join(folder, filename), data, rate, subtype="FLOAT")
            xml_layers.append(f"<layer><filename>{filename}</filename><min>{low}</min><max>{high}</max>"
                              f"<gain>1</gain><pitch>0</pitch></layer>")
        if len(layers) == 1 and name == "Snare":
            # The older form: one sample named by the instrument itself.
            body = f"<filename>{layers[0][0]}</filename>"
        else:
            body = "".join(xml_layers)
        parts.append(f"<instrument><name>{name}</name><volume>1</volume>{body}</instrument>")
    with open(os.path.join(folder, "drumkit.xml"), "w") as out:
        out.write(f"<drumkit_info><name>fixture</name><instrumentList>{''.join(parts)}"
                  f"</instrumentList></drumkit_info>")


class SamplerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        write_fixture_kit(cls.folder)
        cls.instruments = drum_kits.load_hydrogen_kit(cls.folder)
        cls.mapping = drum_kits.note_map(cls.instruments)

    def test_instrument_names_give_the_general_midi_notes(self):
        expected = {35: "Kick", 36: "Kick", 38: "Snare", 40: "Snare", 42: "Hi-Hat Closed",
                    44: "Hi-Hat Closed", 46: "Hi-Hat Open", 41: "Tom Floor", 50: "Tom 1"}
        for note, name in expected.items():
            self.assertEqual(self.mapping.get(note), name, note)
        self.assertNotIn(37, self.mapping)             # no side stick: the soundfont keeps it
        self.assertNotIn("Snare Roll", self.mapping.values())
        # Names from the Debian kits; a "Ride (Custom ...)" is no tom.
        cases = {"Ride (Custom, Zagrebin 22\")": "ride", "Sabian Hat Semi-Open": None, "Hi Hat Opened": "open hat",
                 "Crash/Ride (Paiste 18\")": "crash", "Pearl Side Stick": "stick", "Snare Rimshot": None,
                 "c3 - bass drum 1": "kick", "Paiste Bell": "ride bell", "Closed HH": "closed hat",
                 "Pedal HH": "pedal hat", "tomhi2": "tom", "Zildjian Splash": "splash", "China (18\")": "china"}
        for name, role in cases.items():
            self.assertEqual(drum_kits.role_of(name), role, name)

    def test_notes_sound_at_their_time_from_the_layer_of_their_velocity(self):
        notes = [drum_kits.DrumNote(0.5, 36, 127), drum_kits.DrumNote(1.0, 36, 40), drum_kits.DrumNote(1.5, 38, 127),
                 drum_kits.DrumNote(2.0, 37, 127)]
        out = drum_kits.play(self.instruments, self.mapping, notes, np.random.default_rng(0))
        for time, value in ((0.5, 0.4), (1.0, 0.1 * 40 / 127), (1.5, 0.2)):
            start = int(round(time * RATE))
            self.assertAlmostEqual(float(out[start + 100]), value, places=3)
        # The leading silence is cut: the attack falls on the note's own sample.
        self.assertEqual((out[int(0.5 * RATE) - 1], out[int(0.5 * RATE)]), (0.0, np.float32(0.4)))
        # The 48 kHz stereo snare plays at the render rate, as long as it lasted.
        snare = np.nonzero(out[int(1.5 * RATE):int(2.0 * RATE)])[0]
        self.assertAlmostEqual(len(snare), (4800 - LEAD_SILENCE) * RATE / 48000, delta=20)   # not 4500
        self.assertEqual(len(out), int(1.5 * RATE) + len(self.instruments["Snare"].layers[0].samples))

    def test_a_hi_hat_note_stops_the_open_hat(self):
        notes = [drum_kits.DrumNote(0.0, 46, 127), drum_kits.DrumNote(0.2, 42, 127)]
        out = drum_kits.play(self.instruments, self.mapping, notes, np.random.default_rng(0))
        closed = int(0.2 * RATE)
        fade = int(drum_kits.CHOKE_SECONDS * RATE)
        self.assertAlmostEqual(float(out[closed - 1]), 0.3, places=5)
        self.assertLess(float(out[closed + fade // 2]), 0.3 + 0.05)
        after = out[closed + fade + 10:closed + 600]
        np.testing.assert_allclose(after, 0.05, atol=1e-6)   # only the closed hat is left

    def test_split_moves_only_the_kit_notes(self):
        midi = mido.MidiFile(ticks_per_beat=1000)
        track = mido.MidiTrack()
        midi.tracks.append(track)
        track.append(mido.MetaMessage("set_tempo", tempo=1_000_000))
        track.append(mido.Message("control_change", channel=9, control=7, value=90))
        for note, channel in ((36, 9), (60, 0), (37, 9), (38, 9)):
            track.append(mido.Message("note_on", channel=channel, note=note, velocity=100, time=100))
            track.append(mido.Message("note_off", channel=channel, note=note, velocity=0, time=100))
        track.append(mido.Message("control_change", channel=0, control=64, value=0, time=500))
        with tempfile.TemporaryDirectory() as folder:
            source, drums, rest = (os.path.join(folder, name) for name in ("s.mid", "d.mid", "r.mid"))
            midi.save(source)
            self.assertEqual(drum_kits.split_midi(source, {36, 38}, drums, rest), 2)
            drum_notes = drum_kits.drum_notes(drums)
            self.assertEqual([(round(n.time, 3), n.note) for n in drum_notes], [(0.1, 36), (0.7, 38)])
            rest_notes = [(m.channel, m.note) for m in mido.MidiFile(rest) if m.type == "note_on"]
            self.assertEqual(rest_notes, [(0, 60), (9, 37)])
            for path in (drums, rest):
                self.assertAlmostEqual(mido.MidiFile(path).length, midi.length)

    @unittest.skipUnless(context.HAVE_FLUIDSYNTH and context.SMALL_SOUNDFONT, "needs fluidsynth and a soundfont")
    def test_the_kit_replaces_the_soundfont_drums_in_the_mix(self):
        midi = mido.MidiFile(ticks_per_beat=1000)
        track = mido.MidiTrack()
        midi.tracks.append(track)
        track.append(mido.MetaMessage("set_tempo", tempo=1_000_000))
        for beat in range(4):
            track.append(mido.Message("note_on", channel=9, note=36, velocity=120, time=0 if beat == 0 else 400))
            track.append(mido.Message("note_off", channel=9, note=36, velocity=0, time=100))
        track.append(mido.Message("note_on", channel=0, note=60, velocity=90, time=0))
        track.append(mido.Message("note_off", channel=0, note=60, velocity=0, time=1000))
        plan = {"render_gain": 0.4, "synth_reverb": False, "synth_chorus": False}
        with tempfile.TemporaryDirectory() as folder, \
                mock.patch.dict(drum_kits.KITS, {"fixture": ("hydrogen", self.folder)}):
            path = os.path.join(folder, "piece.mid")
            midi.save(path)
            drum_kits._LOADED.pop("fixture", None)
            mixed = drum_kits.render_stems(path, context.SMALL_SOUNDFONT, {"name": "fixture", "level_db": 0.0},
                                           plan, np.random.default_rng(0))
            rest_path = os.path.join(folder, "rest.mid")
            drum_kits.split_midi(path, drum_kits.kit_notes("fixture"), os.path.join(folder, "drums.mid"), rest_path)
            rest = audio.render(rest_path, context.SMALL_SOUNDFONT, RATE, 0.4, trim=False)
        # What the mix adds to the soundfont's piano is the fixture's kick, a constant from
        # its note's sample on, at the RMS level of the piano (level_db 0).
        rest = rest[:len(mixed)]
        kicks = mixed[:len(rest)] - rest
        for beat in range(4):
            start = int(round(0.5 * beat * RATE))
            if beat:
                self.assertAlmostEqual(float(kicks[start - 1]), 0.0, places=6)
            self.assertGreater(kicks[start], 0.0)
            self.assertAlmostEqual(float(kicks[start + 1000]), float(kicks[start]), places=6)
        self.assertAlmostEqual(audio.rms(kicks) / audio.rms(rest), 1.0, delta=0.02)

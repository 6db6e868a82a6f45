"""Augmentation must never move the audio against its annotations."""

import os
import tempfile
import time
import unittest

import numpy as np

from tests import context

import annotations
import audio
import make_test_piece

RATE = 44100


def click_train(seconds=12.0, period=0.5, rate=RATE):
    """Decaying 2 kHz bursts every `period` seconds from 0.25 s on, and their onset times."""
    signal = np.zeros(int(seconds * rate))
    onsets = np.arange(0.25, seconds - 0.5, period)
    burst = np.sin(2 * np.pi * 2000 * np.arange(2000) / rate) * np.exp(-np.arange(2000) / 200)
    for t in onsets:
        start = int(round(t * rate))
        signal[start:start + len(burst)] += burst
    return signal, onsets


def onset_times(signal, rate, expected):
    """The first sample near each expected onset where the signal rises past a third of the local peak."""
    found = []
    for t in expected:
        lo, hi = int((t - 0.05) * rate), int((t + 0.05) * rate)
        window = np.abs(signal[lo:hi])
        found.append((lo + int(np.argmax(window > window.max() / 3))) / rate)
    return np.array(found)


class AugmentationTimingTest(unittest.TestCase):
    def test_every_step_keeps_onsets_in_place(self):
        signal, onsets = click_train()
        plans = [
            {"eq": [{"kind": "lowshelf", "hz": 200, "gain_db": 8, "q": 0.7},
                    {"kind": "peak", "hz": 1500, "gain_db": -9, "q": 1.5}], "peak_db": -3},
            {"reverb": {"rt60": 2.0, "predelay_ms": 20, "wet": 0.4, "damping_hz": 5000}, "peak_db": -3},
            {"compress": {"threshold_db": -20, "ratio": 8, "attack_ms": 2, "release_ms": 100, "drive": 2.5}},
            {"lowpass_hz": 3000, "highpass_hz": 300, "noise": {"color": "pink", "snr_db": 25}},
            {"sample_rate": 22050, "peak_db": -12},
            {"sample_rate": 48000},
        ]
        for plan in plans:
            with self.subTest(plan=sorted(plan)):
                out, rate = audio.apply_plan(signal, RATE, plan, np.random.default_rng(0))
                self.assertEqual(rate, plan.get("sample_rate", RATE))
                self.assertAlmostEqual(len(out) / rate, len(signal) / RATE, places=3)
                np.testing.assert_allclose(onset_times(out, rate, onsets), onsets, atol=0.002)

    def test_level_and_trim(self):
        signal, _ = click_train()
        out, _ = audio.apply_plan(signal, RATE, {"peak_db": -6.0}, np.random.default_rng(0))
        self.assertAlmostEqual(20 * np.log10(np.max(np.abs(out))), -6.0, places=3)
        padded = np.concatenate([signal, np.zeros(5 * RATE)])
        trimmed = audio.trim_tail(padded, RATE)
        self.assertLess(len(trimmed), len(signal) + RATE)
        self.assertGreaterEqual(len(trimmed), len(signal) - RATE // 2)

    @unittest.skipUnless(context.HAVE_FFMPEG, "ffmpeg is not installed")
    def test_mp3_round_trip_is_aligned(self):
        signal, onsets = click_train()
        for rate in (22050, 48000):
            resampled, _ = audio.apply_plan(signal, RATE, {"sample_rate": rate}, np.random.default_rng(0))
            out = audio.mp3_round_trip(resampled, rate, 64)
            self.assertEqual(len(out), len(resampled))
            self.assertEqual(audio.alignment_lag(resampled, out, rate), 0)
            np.testing.assert_allclose(onset_times(out, rate, onsets), onsets, atol=0.002)

    def test_alignment_lag_finds_a_known_shift(self):
        signal, _ = click_train()
        self.assertEqual(audio.alignment_lag(signal, np.concatenate([np.zeros(300), signal]), RATE), 300)


@unittest.skipUnless(context.HAVE_FLUIDSYNTH and context.SMALL_SOUNDFONT, "fluidsynth or a soundfont is missing")
class TestPieceTest(unittest.TestCase):
    def test_a_short_held_out_piece_renders_quickly_with_its_beats(self):
        import soundfile
        with tempfile.TemporaryDirectory() as folder:
            started = time.time()
            description = make_test_piece.make_piece(folder, 900_005, context.SMALL_SOUNDFONT, 12.0,
                                                     style="pop", meter=4, bpm=120.0, curve="steady")
            self.assertLess(time.time() - started, 30.0)
            info = soundfile.info(description["audio"])
            self.assertEqual(info.samplerate, 44100)
            times, positions = annotations.read_annotations(description["annotations"])
            self.assertGreaterEqual(len(times), 20)
            self.assertLess(times[-1], info.duration)
            np.testing.assert_allclose(np.diff(times), 0.5, atol=1e-3)
            self.assertEqual(set(positions), {1, 2, 3, 4})
        with self.assertRaises(ValueError):
            make_test_piece.make_piece(folder, 5, context.SMALL_SOUNDFONT, 12.0)   # a training seed


if __name__ == "__main__":
    unittest.main()

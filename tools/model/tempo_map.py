"""Tempo maps: where every beat of a piece falls in time.

A piece is written in beats (beat 0 is the first bar line); a `TempoMap` turns
beat positions into seconds. The tempo is constant within each beat, so the
time of a fractional position is interpolated linearly between its two beats.
The beat and downbeat annotations of the training data are read straight from
the map, which is why they are exact: the audio is rendered from the same map.
"""

from __future__ import annotations

import numpy as np

# The analysis covers 50-250 bpm; expressive curves are kept inside this band so
# that no annotated beat interval lies outside what the decoder can represent.
MIN_LOCAL_BPM = 50.0
MAX_LOCAL_BPM = 250.0


class TempoMap:
    """Beat positions to seconds, from the times of consecutive whole beats."""

    def __init__(self, beat_times: np.ndarray):
        beat_times = np.asarray(beat_times, dtype=np.float64)
        if beat_times.ndim != 1 or len(beat_times) < 2:
            raise ValueError("a tempo map needs the times of at least two beats")
        if np.any(np.diff(beat_times) <= 0):
            raise ValueError("beat times must increase strictly")
        self.beat_times = beat_times

    @classmethod
    def from_bpm(cls, bpm_per_beat: np.ndarray, start_time: float = 0.0) -> "TempoMap":
        """Map whose beat k lasts 60 / bpm_per_beat[k] seconds, beat 0 at start_time."""
        bpm_per_beat = np.asarray(bpm_per_beat, dtype=np.float64)
        times = start_time + np.concatenate([[0.0], np.cumsum(60.0 / bpm_per_beat)])
        return cls(times)

    @property
    def num_beats(self) -> int:
        """Number of whole beats whose start the map knows."""
        return len(self.beat_times)

    def time_of(self, position) -> np.ndarray:
        """Seconds of one or more beat positions (beyond the ends the edge tempo continues)."""
        position = np.asarray(position, dtype=np.float64)
        index = np.clip(np.floor(position).astype(np.int64), 0, self.num_beats - 2)
        start = self.beat_times[index]
        length = self.beat_times[index + 1] - start
        return start + (position - index) * length

    def mean_bpm(self, first_beat: int = 0, last_beat: int | None = None) -> float:
        """Tempo from the median beat interval between two beats (inclusive)."""
        last_beat = self.num_beats - 1 if last_beat is None else last_beat
        intervals = np.diff(self.beat_times[first_beat:last_beat + 1])
        return float(60.0 / np.median(intervals))


def steady_curve(num_beats: int, bpm: float) -> np.ndarray:
    """One tempo for every beat."""
    return np.full(num_beats, float(bpm))


def drift_curve(num_beats: int, bpm: float, rng: np.random.Generator) -> np.ndarray:
    """A band that speeds up or slows down gradually, with a slow wander on top.

    The end tempo lies up to 12 % from the start; the wander is a sum of two slow
    sines of at most 3 % each.
    """
    ramp = np.linspace(0.0, rng.uniform(-0.12, 0.12), num_beats)
    beats = np.arange(num_beats)
    wander = np.zeros(num_beats)
    for _ in range(2):
        period = rng.uniform(24, 96)
        wander += rng.uniform(0.0, 0.03) * np.sin(2 * np.pi * beats / period + rng.uniform(0, 2 * np.pi))
    return _clamp(bpm * np.exp(ramp + wander))


def rubato_curve(num_beats: int, bpm: float, meter: int, rng: np.random.Generator,
                 phrase_bars: int = 4) -> np.ndarray:
    """Expressive timing: phrases that push forward and relax into their ends.

    Each phrase of `phrase_bars` bars gets an arch (a little faster in its middle)
    and a ritardando over its last beats; a random walk in log tempo adds the
    small beat-to-beat freedom of a player, and the final phrase slows more.
    """
    log_tempo = np.zeros(num_beats)
    phrase_beats = max(meter * phrase_bars, 2)
    depth = rng.uniform(0.04, 0.12)
    for start in range(0, num_beats, phrase_beats):
        length = min(phrase_beats, num_beats - start)
        shape = np.sin(np.pi * (np.arange(length) + 0.5) / length)
        log_tempo[start:start + length] += depth * (shape - 0.5)
        ritardando = min(length, meter)
        slow = rng.uniform(0.05, 0.25)
        log_tempo[start + length - ritardando:start + length] -= slow * np.linspace(0, 1, ritardando) ** 2
    walk = np.zeros(num_beats)
    step = rng.uniform(0.01, 0.03)
    for k in range(1, num_beats):
        walk[k] = 0.85 * walk[k - 1] + rng.normal(0.0, step)
    log_tempo += walk
    final = min(num_beats, 2 * meter)
    log_tempo[-final:] -= rng.uniform(0.05, 0.3) * np.linspace(0, 1, final) ** 2
    return _clamp(bpm * np.exp(log_tempo - np.mean(log_tempo)))


def _clamp(bpm: np.ndarray) -> np.ndarray:
    return np.clip(bpm, MIN_LOCAL_BPM, MAX_LOCAL_BPM)

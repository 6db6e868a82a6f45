"""Beat annotation files: one line per beat, "time_seconds beat_position".

The position is the beat's place in its bar, 1 on downbeats. Training, the data
generator and the evaluation all read and write this one format.
"""

from __future__ import annotations

import numpy as np


def write_annotations(path, beats) -> None:
    """One line per beat: time in seconds and position in the bar (1 on downbeats)."""
    with open(path, "w", encoding="ascii") as out:
        for time, position in beats:
            out.write(f"{time:.4f} {position}\n")


def read_annotations(path):
    """Beat times (float64 array) and positions (int array) from an annotation file."""
    times, positions = [], []
    with open(path, encoding="ascii") as source:
        for number, line in enumerate(source, 1):
            fields = line.split()
            if not fields:
                continue
            if len(fields) != 2:
                raise ValueError(f"{path}:{number}: expected 'time position', got {line.strip()!r}")
            times.append(float(fields[0]))
            positions.append(int(fields[1]))
    return np.array(times, dtype=np.float64), np.array(positions, dtype=np.int64)


def annotated_tempo(times: np.ndarray) -> float:
    """The tempo in bpm of annotated beat times, 60 / median interval (0 with fewer than two)."""
    return float(60.0 / np.median(np.diff(times))) if len(times) > 1 else 0.0

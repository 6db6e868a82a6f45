"""Human drum performances from the Groove MIDI recordings, with accompaniment on their grid.

The drummers played to a click, so the MIDI beat grid is the beat grid of the
performance: beat k is at tick k x ticks_per_beat and bars start every
`numerator` beats from tick 0. The drums keep their human timing; our arranger
writes bass, chords, pads and melody on the same grid, and both are placed in
time by one tempo map (the recorded tempo, possibly scaled or drifting).
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass

import mido
import numpy as np

from music import DRUMS, Note, Piece, compose_piece

NAME_PATTERN = re.compile(r"^(\d+)_([a-z0-9-]+)_(\d+)_(beat|fill)_(\d+)-(\d+)\.mid$")

# The electronic kit's extra zones (rims, cymbal edges) folded onto General MIDI drums.
GM_DRUM_MAP = {22: 42, 26: 46, 40: 38, 47: 45, 50: 48, 52: 57, 55: 49, 58: 43, 59: 51}


@dataclass(frozen=True)
class GrooveFile:
    """What a recording's path and name say about it."""
    path: str
    relative: str
    drummer: str
    session: str
    style: str                 # first part of the style field, e.g. "jazz" of "jazz-swing"
    substyle: str
    bpm: int
    kind: str                  # "beat" or "fill"
    meter: int
    denominator: int


def parse_name(root: str, path: str) -> GrooveFile:
    """Read drummer, session, style, tempo and meter from a recording's path."""
    relative = os.path.relpath(path, root)
    parts = relative.split(os.sep)
    match = NAME_PATTERN.match(parts[-1])
    if len(parts) != 3 or match is None:
        raise ValueError(f"unexpected Groove file name: {relative}")
    _, substyle, bpm, kind, numerator, denominator = match.groups()
    return GrooveFile(path, relative, parts[0], parts[1], substyle.split("-")[0], substyle, int(bpm), kind,
                      int(numerator), int(denominator))


def list_files(root: str) -> list:
    """Every recording under `root`, sorted by relative path."""
    found = []
    for directory, _, names in os.walk(root):
        for name in names:
            if name.endswith(".mid"):
                found.append(parse_name(root, os.path.join(directory, name)))
    return sorted(found, key=lambda f: f.relative)


def load_drums(groove: GrooveFile) -> list:
    """The performance's drum hits as notes in beats, mapped to General MIDI drums."""
    midi = mido.MidiFile(groove.path)
    notes = []
    ticks = 0
    for track in midi.tracks:
        ticks = 0
        for message in track:
            ticks += message.time
            if message.type == "note_on" and message.velocity > 0:
                pitch = GM_DRUM_MAP.get(message.note, message.note)
                notes.append(Note(ticks / midi.ticks_per_beat, 0.2, pitch, message.velocity, DRUMS))
    notes.sort(key=lambda n: n.start)
    return notes


def estimate_swing(notes: list) -> float:
    """The off-beat placement the drummer used: 0.5 straight, about 0.66 for a triplet swing.

    Hits between the beat's 45 % and 80 % are off-beat eighths; if most of them sit
    late, their median is the swing ratio the accompaniment should follow.
    """
    fractions = np.array([n.start % 1.0 for n in notes])
    off_beat = fractions[(fractions > 0.45) & (fractions < 0.8)]
    if len(off_beat) < 8 or np.mean(off_beat > 0.58) < 0.6:
        return 0.5
    return float(np.clip(np.median(off_beat), 0.5, 0.72))


def drum_span(notes: list, meter: int) -> tuple:
    """First and last bar (inclusive) that hold drum hits."""
    first = int(np.floor(notes[0].start / meter + 1e-6))
    last = int(np.floor(notes[-1].start / meter + 1e-6))
    return first, last


def arrange(groove: GrooveFile, drums: list, first_bar: int, bars: int, lead_in_bars: int, bpm: float,
            accompaniment: str | None, rng: np.random.Generator) -> Piece:
    """The drums of bars first_bar .. first_bar + bars - 1 with accompaniment around them.

    The accompaniment (a style name, or None for drums alone) starts `lead_in_bars`
    before the drums and ends with a held chord on the downbeat after the last bar.
    """
    meter = groove.meter
    swing = estimate_swing(drums)
    segment_start = first_bar * meter
    segment_end = (first_bar + bars) * meter
    if accompaniment is None:
        piece = Piece(meter, lead_in_bars + bars, [], {DRUMS: 0}, 0, (lead_in_bars + bars) * meter,
                      "drums", "", {"swing": round(swing, 3)})
        shift = 0
    else:
        piece = compose_piece(accompaniment, meter, lead_in_bars + bars, bpm, rng, with_drums=False, swing=swing)
        shift = (piece.bars - lead_in_bars - bars) * meter   # a pickup adds one bar in front
    piece.programs[DRUMS] = int(rng.choice([0, 0, 8, 16, 32, 40] if groove.style == "jazz" else [0, 0, 8, 16, 24]))
    offset = lead_in_bars * meter + shift - segment_start
    for note in drums:
        # Hits a little before the first bar line belong to it (an early downbeat).
        if segment_start - 0.25 <= note.start < segment_end - 0.25:
            piece.notes.append(Note(max(note.start + offset, 0.0), note.duration, note.pitch, note.velocity, DRUMS))
    piece.notes.sort(key=lambda n: (n.start, n.channel, n.pitch))
    if accompaniment is None:
        first_hit = min(n.start for n in piece.notes)
        piece.first_beat = int(np.floor(first_hit + 0.25))
        piece.last_beat = int(np.floor(max(n.start for n in piece.notes) + 0.25))
    piece.description.update({"groove": groove.relative, "drummer": groove.drummer,
                              "groove_style": groove.substyle, "first_bar": first_bar, "lead_in_bars": lead_in_bars})
    return piece

"""Writing a composed piece as a MIDI file timed by a tempo map, and its beat annotations.

The MIDI file runs at one fixed tempo with 0.5 ms ticks and every note placed at
its time in seconds, so that any tempo curve (drift, rubato) plays exactly as the
tempo map says. Human timing is added here: each part gets a small constant lag
or push and a random scatter per note, which moves the notes but not the beats.
"""

from __future__ import annotations

from dataclasses import dataclass

import mido
import numpy as np

from music import DRUMS, Piece
from tempo_map import TempoMap

TICKS_PER_SECOND = 2000          # ticks_per_beat at 60 bpm: one tick is 0.5 ms
TAIL_SECONDS = 2.5               # room for releases and reverb after the last note


@dataclass
class Performance:
    """How loosely the parts play and how they are mixed (one per piece)."""
    scatter_ms: float            # standard deviation of per-note timing noise
    part_offsets_ms: dict        # channel -> constant push (negative) or lag (positive)
    volumes: dict                # channel -> CC7 volume
    pans: dict                   # channel -> CC10 pan
    reverb_send: int             # CC91 for every channel (used when the synth's reverb is on)

    @classmethod
    def random(cls, channels, rng: np.random.Generator, tight: bool = False) -> "Performance":
        scatter = rng.uniform(1.0, 5.0) if tight else rng.uniform(3.0, 14.0)
        offsets = {ch: float(rng.normal(0.0, 6.0)) for ch in channels}
        volumes = {ch: int(rng.integers(70, 128)) for ch in channels}
        pans = {ch: int(np.clip(64 + rng.normal(0, 25), 0, 127)) for ch in channels}
        if DRUMS in channels:
            pans[DRUMS] = 64
            offsets[DRUMS] = float(rng.normal(0.0, 3.0))
        return cls(float(scatter), offsets, volumes, pans, int(rng.integers(0, 90)))


def note_times(piece: Piece, tempo: TempoMap, performance: Performance, rng: np.random.Generator):
    """Start and end seconds of every note of the piece, humanised."""
    starts = np.array([n.start for n in piece.notes])
    ends = np.array([n.start + n.duration for n in piece.notes])
    onset = tempo.time_of(starts)
    offset = tempo.time_of(ends)
    shift = np.array([performance.part_offsets_ms.get(n.channel, 0.0) for n in piece.notes]) / 1000.0
    scatter = rng.normal(0.0, performance.scatter_ms / 1000.0, len(starts))
    onset = np.maximum(onset + shift + scatter, 0.0)
    offset = np.maximum(offset + shift + scatter, onset + 0.03)
    return onset, offset


def write_midi(path, piece: Piece, tempo: TempoMap, performance: Performance,
               rng: np.random.Generator) -> float:
    """Write the piece to `path`; returns the time of the last note's end in seconds."""
    midi = mido.MidiFile(ticks_per_beat=TICKS_PER_SECOND)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=1_000_000, time=0))
    events = []                   # (tick, order, message): note-offs before note-ons at one tick
    for channel, program in sorted(piece.programs.items()):
        events.append((0, 0, mido.Message("program_change", channel=channel, program=program)))
        events.append((0, 0, mido.Message("control_change", channel=channel, control=7,
                                          value=performance.volumes.get(channel, 100))))
        events.append((0, 0, mido.Message("control_change", channel=channel, control=10,
                                          value=performance.pans.get(channel, 64))))
        events.append((0, 0, mido.Message("control_change", channel=channel, control=91,
                                          value=performance.reverb_send)))
    onset, offset = note_times(piece, tempo, performance, rng)
    for note, start, end in zip(piece.notes, onset, offset):
        on_tick = int(round(start * TICKS_PER_SECOND))
        off_tick = max(int(round(end * TICKS_PER_SECOND)), on_tick + 1)
        events.append((on_tick, 2, mido.Message("note_on", channel=note.channel, note=note.pitch,
                                                 velocity=note.velocity)))
        events.append((off_tick, 1, mido.Message("note_off", channel=note.channel, note=note.pitch, velocity=0)))
    last = float(offset.max()) if len(offset) else 0.0
    # A harmless controller message after the tail keeps the renderer running while notes ring out.
    end_tick = int(round((last + TAIL_SECONDS) * TICKS_PER_SECOND))
    events.append((end_tick, 3, mido.Message("control_change", channel=0, control=64, value=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    previous = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - previous))
        previous = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    midi.save(path)
    return last


def beat_annotations(piece: Piece, tempo: TempoMap, first_beat: int | None = None,
                     last_beat: int | None = None) -> list:
    """(time in seconds, position in bar) for every beat from first_beat to last_beat."""
    first = piece.first_beat if first_beat is None else first_beat
    last = piece.last_beat if last_beat is None else last_beat
    beats = np.arange(first, last + 1)
    times = tempo.time_of(beats)
    return [(float(t), int(b % piece.meter) + 1) for t, b in zip(times, beats)]

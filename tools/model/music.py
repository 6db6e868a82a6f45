"""A small arranger that writes multi-part music on a known beat grid.

Everything is written in beats (beat 0 is the first bar line; a bar has `meter`
beats); `tempo_map.TempoMap` later places the beats in time. A piece has a key,
sections with chord progressions that change on bar lines, and parts in roles:
bass, comping (chords), pad, melody and percussion, each with a General MIDI
program. Styles decide which rhythm patterns the roles play, so that some
pieces put their loudest onsets off the beat (reggae skank, tumbao bass,
samba surdo on beat 2) and some carry the beat with harmony alone (pads,
chorales, string ensembles without percussion).

All randomness comes from the `numpy.random.Generator` handed in, so a seed
reproduces a piece exactly.
"""

from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np

# MIDI channels by role; channel 9 is General MIDI percussion.
BASS, COMP, PAD, MELODY, ARP = 0, 1, 2, 3, 4
DRUMS = 9

MAJOR_SCALE = (0, 2, 4, 5, 7, 9, 11)
MINOR_SCALE = (0, 2, 3, 5, 7, 8, 10)

# Chord progressions as scale degrees (1-based), one chord per bar.
MAJOR_PROGRESSIONS = (
    (1, 5, 6, 4), (1, 4, 5, 1), (1, 6, 4, 5), (6, 4, 1, 5), (1, 4, 6, 5),
    (1, 5, 4, 4), (4, 1, 5, 6), (1, 3, 4, 5), (1, 1, 4, 5), (2, 5, 1, 6),
    (1, 6, 2, 5), (1, 4, 1, 5, 1, 4, 5, 1), (1, 2, 3, 4, 5, 4, 2, 5),
)
MINOR_PROGRESSIONS = (
    (1, 6, 3, 7), (1, 4, 5, 1), (1, 7, 6, 5), (1, 4, 7, 3), (1, 6, 4, 5),
    (1, 4, 1, 5), (6, 7, 1, 1), (1, 3, 7, 4),
)
JAZZ_PROGRESSIONS = ((2, 5, 1, 6), (1, 6, 2, 5), (3, 6, 2, 5), (1, 4, 3, 6, 2, 5, 1, 1))
BLUES_PROGRESSION = (1, 1, 1, 1, 4, 4, 1, 1, 5, 4, 1, 5)

# General MIDI programs by role.
PROGRAMS = {
    "bass": (32, 33, 34, 35, 36, 38, 39, 43),
    "bass_acoustic": (32, 43, 42),
    "bass_synth": (38, 39, 87),
    "piano": (0, 1, 2, 3, 4, 5, 7),
    "organ": (16, 17, 18, 19, 20),
    "guitar": (24, 25, 26, 27),
    "guitar_drive": (29, 30, 27),
    "strings": (48, 49, 50, 44),
    "pad": (48, 49, 50, 51, 52, 53, 54, 88, 89, 90, 91, 92, 94, 95),
    "choir": (52, 53, 54, 91),
    "lead": (56, 57, 60, 64, 65, 66, 68, 71, 73, 74, 11, 12, 22, 40, 80, 81, 0, 21, 105),
    "lead_jazz": (56, 65, 66, 11, 0, 73, 26),
    "lead_classical": (40, 41, 68, 71, 73, 0, 6, 46, 8),
    "brass": (61, 62, 56, 57, 59),
    "keys": (4, 5, 0, 16, 11, 6),
    "tango": (21, 23, 40, 0),
    "synth": (80, 81, 87, 90, 62, 63),
}

# Drum kits (bank 128 programs present in every soundfont we render with).
KITS = {"standard": (0, 8, 16), "jazz": (32, 40), "electronic": (24, 25), "orchestra": (48,)}

# Styles whose slow pieces change chord within the bar (besides classical harmony).
SLOW_HARMONY_STYLES = ("ballad", "pads", "fingerstyle")

KICK, SIDE_STICK, SNARE, CLAP, CLOSED_HAT, PEDAL_HAT, OPEN_HAT = 36, 37, 38, 39, 42, 44, 46
LOW_TOM, MID_TOM, HIGH_TOM, FLOOR_TOM = 45, 47, 50, 41
CRASH, RIDE, RIDE_BELL, TAMBOURINE, COWBELL = 49, 51, 53, 54, 56
HIGH_CONGA, LOW_CONGA, TIMBALE, MARACAS, CLAVES, WOODBLOCK, CABASA = 63, 64, 65, 70, 75, 76, 69


@dataclass
class Note:
    """One note: start and duration in beats, MIDI pitch, velocity and channel."""
    start: float
    duration: float
    pitch: int
    velocity: int
    channel: int


@dataclass
class Chord:
    """A chord as pitch classes, root first."""
    root: int
    tones: tuple

    def tone(self, index: int) -> int:
        return self.tones[index % len(self.tones)]


@dataclass
class Piece:
    """A composed piece, still in beats."""
    meter: int
    bars: int
    notes: list
    programs: dict            # channel -> GM program (channel 9: drum kit)
    first_beat: int           # first beat that carries music (a pickup starts mid-bar)
    last_beat: int            # last annotated beat (the final downbeat)
    style: str
    key: str
    description: dict = field(default_factory=dict)


@dataclass(frozen=True)
class Style:
    """How the roles play in one kind of music."""
    name: str
    meters: tuple
    tempo: tuple              # (lowest, highest) beat tempo in bpm
    drums: tuple              # drum pattern names, "" for a version without percussion
    bass: tuple
    comp: tuple
    pad_probability: float
    melody_probability: float
    programs: dict            # role -> key of PROGRAMS
    harmony: str = "pop"      # pop, minor, jazz, blues, classical
    swing: tuple = (0.5, 0.5)
    kits: tuple = ("standard",)
    weight: float = 1.0


STYLES = {s.name: s for s in (
    Style("pop", (4, 3, 2), (70, 180), ("rock", "pop", "halftime"), ("root_fifth", "beats", "eighths", "groups"),
          ("strum", "block", "arpeggio", "beats"), 0.5, 0.8,
          {"comp": "guitar", "pad": "pad", "melody": "lead"}, weight=1.5),
    Style("rock", (4, 3), (90, 210), ("rock", "halftime"), ("eighths", "root_fifth"), ("strum", "block"),
          0.3, 0.6, {"comp": "guitar_drive", "pad": "organ", "melody": "lead"}, kits=("standard",)),
    Style("punk", (4, 2), (150, 230), ("punk",), ("eighths",), ("strum",), 0.0, 0.4,
          {"comp": "guitar_drive", "pad": "pad", "melody": "lead"}, weight=0.5),
    Style("ballad", (4, 3, 6), (55, 100), ("ballad", ""), ("groups", "whole", "root_fifth"),
          ("arpeggio", "block", "sustain"), 0.7, 0.9, {"comp": "piano", "pad": "strings", "melody": "lead"}),
    Style("funk", (4,), (84, 126), ("funk",), ("funk",), ("stabs", "strum"), 0.3, 0.6,
          {"comp": "guitar", "pad": "brass", "melody": "brass"}, swing=(0.5, 0.56), weight=2.5),
    Style("hiphop", (4,), (62, 100), ("hiphop",), ("sparse", "funk"), ("stabs", "sustain"), 0.6, 0.5,
          {"comp": "keys", "pad": "pad", "melody": "keys"}, swing=(0.5, 0.6), kits=("electronic", "standard"), weight=2.5),
    Style("dance", (4,), (100, 150), ("four_floor",), ("offbeat", "eighths"), ("stabs", "sustain", "skank"),
          0.7, 0.6, {"comp": "synth", "pad": "pad", "melody": "synth"}, kits=("electronic", "standard")),
    Style("reggae", (4,), (60, 100), ("one_drop",), ("reggae",), ("skank",), 0.3, 0.6,
          {"comp": "organ", "pad": "organ", "melody": "lead"}, harmony="minor", swing=(0.5, 0.62), weight=2.5),
    Style("ska", (4, 2), (100, 190), ("offbeat_hats",), ("beats", "walking"), ("skank",), 0.2, 0.7,
          {"comp": "guitar", "pad": "brass", "melody": "brass"}, weight=0.5),
    Style("swing", (4, 3), (90, 230), ("swing",), ("walking",), ("swing_comp",), 0.2, 0.8,
          {"comp": "piano", "pad": "brass", "melody": "lead_jazz"}, harmony="jazz", swing=(0.6, 0.7),
          kits=("jazz",), weight=1.2),
    Style("jazz_ballad", (4, 3), (55, 85), ("brush_ballad",), ("two_feel", "walking"), ("swing_comp", "sustain"),
          0.3, 0.9, {"comp": "piano", "pad": "strings", "melody": "lead_jazz"}, harmony="jazz",
          swing=(0.6, 0.68), kits=("jazz",), weight=0.6),
    Style("waltz", (3,), (80, 200), ("waltz", ""), ("groups",), ("oom_pah",), 0.4, 0.9,
          {"comp": "piano", "pad": "strings", "melody": "lead_classical"}, harmony="classical", weight=1.5),
    Style("tango", (4, 2), (60, 135), ("",), ("habanera", "beats"), ("marcato", "habanera"), 0.3, 0.9,
          {"comp": "tango", "pad": "strings", "melody": "tango"}, harmony="minor", weight=2.5),
    Style("samba", (2, 4), (85, 130), ("samba",), ("samba",), ("stabs", "bossa"), 0.2, 0.7,
          {"comp": "guitar", "pad": "brass", "melody": "lead"}, weight=2.5),
    Style("bossa", (4, 2), (100, 150), ("bossa",), ("dotted",), ("bossa",), 0.3, 0.8,
          {"comp": "guitar", "pad": "strings", "melody": "lead_jazz"}, harmony="jazz", kits=("jazz", "standard"), weight=2.5),
    Style("salsa", (4,), (140, 230), ("latin",), ("tumbao",), ("montuno",), 0.2, 0.7,
          {"comp": "piano", "pad": "brass", "melody": "brass"}, harmony="minor", weight=0.7),
    Style("country", (2, 4), (90, 200), ("train", "rock"), ("boom",), ("oom_pah", "strum"), 0.2, 0.7,
          {"comp": "guitar", "pad": "strings", "melody": "lead"}, weight=0.7),
    Style("march", (2, 4), (100, 130), ("march",), ("boom",), ("oom_pah",), 0.3, 0.9,
          {"comp": "brass", "pad": "brass", "melody": "brass"}, weight=0.4),
    Style("chorale", (4, 3), (55, 100), ("",), ("beats", "groups"), ("beats", "groups"), 0.0, 0.6,
          {"comp": "organ", "pad": "choir", "melody": "lead_classical"}, harmony="classical"),
    Style("strings", (4, 3, 6), (55, 140), ("",), ("groups", "beats", "whole"), ("sustain", "groups", "arpeggio"),
          0.8, 0.9, {"comp": "strings", "pad": "strings", "melody": "lead_classical"}, harmony="classical"),
    Style("fingerstyle", (4, 3, 6), (60, 140), ("",), ("none",), ("travis", "arpeggio"), 0.2, 0.6,
          {"comp": "guitar", "pad": "strings", "melody": "lead"}),
    Style("pads", (4, 3), (55, 110), ("",), ("whole", "none"), ("sustain",), 1.0, 0.5,
          {"comp": "choir", "pad": "pad", "melody": "lead"}, weight=0.8),
    Style("classical_piano", (3, 4, 2), (60, 180), ("",), ("none",), ("alberti", "oom_pah", "arpeggio"), 0.0, 1.0,
          {"comp": "piano", "pad": "strings", "melody": "piano"}, harmony="classical"),
    Style("compound", (6,), (100, 230), ("compound", ""), ("compound",), ("compound_arp", "groups"), 0.4, 0.8,
          {"comp": "piano", "pad": "strings", "melody": "lead"}),
    Style("odd", (5, 7), (80, 200), ("odd", ""), ("groups", "root_fifth"), ("groups", "strum", "arpeggio"),
          0.4, 0.7, {"comp": "keys", "pad": "pad", "melody": "lead"}),
)}

# Accompaniment style for each style named in the drum recordings' file names.
GROOVE_STYLE_FAMILY = {
    "rock": ("rock", "pop"), "punk": ("punk", "rock"), "pop": ("pop",), "dance": ("dance", "pop"),
    "soul": ("funk", "pop"), "gospel": ("pop", "chorale"), "blues": ("pop",), "funk": ("funk",),
    "hiphop": ("hiphop", "funk"), "jazz": ("swing",), "latin": ("salsa", "bossa", "samba"),
    "afrocuban": ("salsa",), "afrobeat": ("funk",), "highlife": ("pop", "funk"), "reggae": ("reggae",),
    "neworleans": ("swing", "funk"), "country": ("country",), "middleeastern": ("odd", "pop"),
}


def meter_groups(meter: int, rng: np.random.Generator) -> tuple:
    """Beat groups within a bar: where the secondary accents fall."""
    choices = {1: ((1,),), 2: ((2,),), 3: ((3,),), 4: ((2, 2),), 5: ((3, 2), (2, 3)),
               6: ((3, 3),), 7: ((2, 2, 3), (3, 2, 2), (4, 3)), 8: ((3, 3, 2), (4, 4)),
               9: ((3, 3, 3),), 10: ((3, 3, 2, 2),)}
    options = choices.get(meter, ((meter,),))
    return options[rng.integers(len(options))]


class Arranger:
    """Writes the parts of one piece given its style, meter and length."""

    def __init__(self, style: Style, meter: int, bars: int, bpm: float, rng: np.random.Generator,
                 with_drums: bool = True, swing: float | None = None):
        self.style = style
        self.meter = meter
        self.bars = bars
        self.bpm = bpm
        self.rng = rng
        self.with_drums = with_drums
        self.groups = meter_groups(meter, rng)
        self.group_starts = tuple(int(x) for x in np.cumsum((0,) + self.groups[:-1]))
        if swing is None:
            swing = float(rng.uniform(*style.swing)) if style.swing[1] > 0.5 else 0.5
        self.swing = swing
        self.tonic = int(rng.integers(12))
        minor = style.harmony == "minor" or (style.harmony in ("pop", "classical") and rng.random() < 0.3)
        self.scale = MINOR_SCALE if minor else MAJOR_SCALE
        self.key = f"{['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'][self.tonic]}" \
                   f"{' minor' if minor else ' major'}"
        self.notes: list[Note] = []
        self.choices: dict = {}
        # Fast tempi get fewer subdivisions so that the parts stay playable.
        self.fast = bpm > 150
        self.slow = bpm < 80

    # ----- harmony ---------------------------------------------------------

    def chord(self, degree: int, seventh: bool = False) -> Chord:
        """Diatonic triad (or seventh chord) on a 1-based scale degree."""
        index = degree - 1
        tones = [(self.tonic + self.scale[(index + step) % 7]) % 12 for step in (0, 2, 4, 6)]
        if self.scale is MINOR_SCALE and degree == 5 and self.rng.random() < 0.7:
            tones[1] = (tones[0] + 4) % 12          # harmonic minor: major dominant
        return Chord(tones[0], tuple(tones if seventh else tones[:3]))

    def progression(self, length: int) -> list:
        """One chord list per bar; each entry is a list of (offset, chord)."""
        harmony = self.style.harmony
        if harmony == "jazz":
            template = JAZZ_PROGRESSIONS[self.rng.integers(len(JAZZ_PROGRESSIONS))]
        elif harmony == "blues" or (self.meter == 4 and self.rng.random() < 0.05):
            template = BLUES_PROGRESSION
        elif self.scale is MINOR_SCALE:
            template = MINOR_PROGRESSIONS[self.rng.integers(len(MINOR_PROGRESSIONS))]
        else:
            template = MAJOR_PROGRESSIONS[self.rng.integers(len(MAJOR_PROGRESSIONS))]
        seventh = harmony == "jazz" or self.rng.random() < 0.15
        # Harmonic rhythm: usually a chord per bar; sometimes each chord lasts two
        # bars, sometimes a 4-beat bar changes chord half-way. Slow hymns, string
        # pieces and ballads move their harmony faster: a chord on every beat group
        # or on every beat, so that the harmony, not the subdivisions, paces the beat.
        if self.slow and (harmony == "classical" or self.style.name in SLOW_HARMONY_STYLES):
            rhythm = self.rng.choice(["bar", "two_bars", "groups", "beat"], p=[0.35, 0.05, 0.3, 0.3])
        else:
            rhythm = self.rng.choice(["bar", "two_bars", "half"], p=[0.7, 0.15, 0.15])
        if rhythm == "half" and self.meter not in (4, 6):
            rhythm = "bar"
        bars = []
        step = 0
        for bar in range(length):
            if rhythm == "two_bars":
                degree = template[(bar // 2) % len(template)]
                bars.append([(0.0, self.chord(degree, seventh))])
            elif rhythm in ("groups", "beat"):
                starts = self.group_starts if rhythm == "groups" else range(self.meter)
                bars.append([(float(s), self.chord(template[(step + i) % len(template)], seventh))
                             for i, s in enumerate(starts)])
                step += len(starts)
            elif rhythm == "half":
                first = template[step % len(template)]
                second = template[(step + 1) % len(template)]
                step += 2
                bars.append([(0.0, self.chord(first, seventh)), (self.meter / 2, self.chord(second, seventh))])
            else:
                bars.append([(0.0, self.chord(template[bar % len(template)], seventh))])
        return bars

    # ----- form ------------------------------------------------------------

    def sections(self) -> list:
        """Sections as (first bar, bar count, label, energy 0-2)."""
        plan = []
        bar = 0
        intro = int(self.rng.choice([0, 2, 4])) if self.bars >= 12 else 0
        if intro:
            plan.append((0, intro, "intro", 0))
            bar = intro
        labels = ["A", "B"]
        turn = 0
        while bar < self.bars:
            length = min(int(self.rng.choice([4, 8, 8, 8])), self.bars - bar)
            label = labels[turn % 2]
            energy = 1 if label == "A" else 2
            if self.rng.random() < 0.12 and bar > 0:
                energy = 0                         # a breakdown: parts drop out
            plan.append((bar, length, label, energy))
            bar += length
            turn += 1
        return plan

    # ----- the piece -------------------------------------------------------

    def compose(self) -> Piece:
        style, rng = self.style, self.rng
        programs = {}
        roles = {"bass": style.bass[rng.integers(len(style.bass))],
                 "comp": style.comp[rng.integers(len(style.comp))]}
        drum_style = style.drums[rng.integers(len(style.drums))] if style.drums else ""
        if not self.with_drums:
            drum_style = ""
        use_pad = rng.random() < style.pad_probability
        use_melody = rng.random() < style.melody_probability
        if roles["bass"] != "none":
            key = "bass_synth" if style.name in ("dance", "hiphop") and rng.random() < 0.6 else (
                "bass_acoustic" if style.harmony in ("jazz", "classical") else "bass")
            if style.name in ("strings", "chorale"):
                key = "strings"
            programs[BASS] = _pick(rng, PROGRAMS[key])
            if style.name == "strings":
                programs[BASS] = 42               # cello
        programs[COMP] = _pick(rng, PROGRAMS[style.programs["comp"]])
        if use_pad:
            programs[PAD] = _pick(rng, PROGRAMS[style.programs["pad"]])
        if use_melody:
            programs[MELODY] = _pick(rng, PROGRAMS[style.programs["melody"]])
        if drum_style:
            kit = style.kits[rng.integers(len(style.kits))]
            programs[DRUMS] = _pick(rng, KITS[kit])

        sections = self.sections()
        section_chords = {}
        melodies = {}
        for first, length, label, energy in sections:
            if label not in section_chords:
                section_chords[label] = self.progression(8)
            chords = section_chords[label]
            for b in range(length):
                bar = first + b
                bar_chords = chords[b % len(chords)]
                next_chords = chords[(b + 1) % len(chords)]
                start = bar * self.meter
                if BASS in programs and (energy > 0 or rng.random() < 0.5) and label != "intro":
                    self.bass_bar(roles["bass"], start, bar_chords, next_chords[0][1], energy)
                if label != "intro" or not use_pad:
                    self.comp_bar(roles["comp"], start, bar_chords, energy)
                if use_pad and (energy > 0 or label == "intro"):
                    self.pad_bar(start, bar_chords)
                if drum_style and label != "intro" and (energy > 0 or rng.random() < 0.3):
                    phrase_end = (b % 4 == 3) or bar == first + length - 1
                    section_start = b == 0
                    self.drum_bar(drum_style, start, energy, phrase_end, section_start)
            if use_melody and label != "intro":
                if label not in melodies:
                    melodies[label] = self.melody_line(length, chords)
                for note in melodies[label]:
                    if note.start < length * self.meter:
                        self.notes.append(Note(note.start + first * self.meter, note.duration, note.pitch,
                                               _vel(rng, note.velocity + 6 * (energy - 1)), MELODY))

        # The piece ends on the downbeat after the last bar with a held chord.
        end = self.bars * self.meter
        final = self.chord(1)
        for pitch in self.voicing(final, 48, 72):
            self.notes.append(Note(end, self.meter * 1.5, pitch, _vel(rng, 80), COMP))
        if BASS in programs:
            self.notes.append(Note(end, self.meter * 1.5, self.bass_pitch(final.root), _vel(rng, 90), BASS))
        if drum_style:
            self.notes.append(Note(end, 1.0, CRASH, _vel(rng, 100), DRUMS))
            self.notes.append(Note(end, 1.0, KICK, _vel(rng, 100), DRUMS))

        # A pickup: sometimes the melody or comping starts in the bar before the first downbeat.
        first_beat = 0
        if use_melody and rng.random() < 0.25 and self.meter >= 3:
            first_beat = self.meter - int(rng.integers(1, 3))
            self.pickup(first_beat)
            self.notes = [Note(n.start + self.meter, n.duration, n.pitch, n.velocity, n.channel)
                          for n in self.notes]
            end += self.meter
            bars_total = self.bars + 1
        else:
            bars_total = self.bars
        # Drop anything before the first beat (a comp pattern may reach back) and swing.
        self.notes = [n for n in self.notes if n.start >= first_beat - 1e-9]
        if self.swing > 0.5:
            for n in self.notes:
                n.start = swing_position(n.start, self.swing)
        self.notes.sort(key=lambda n: (n.start, n.channel, n.pitch))
        return Piece(self.meter, bars_total, self.notes, programs, first_beat, end, style.name, self.key,
                     {"bass": roles["bass"], "comp": roles["comp"], "drums": drum_style, "pad": use_pad,
                      "melody": use_melody, "groups": list(self.groups), "swing": round(self.swing, 3)})

    def pickup(self, first_beat: int) -> None:
        """Melody notes from `first_beat` up to the first bar line (written before the shift)."""
        pitch = 60 + (self.tonic + self.scale[4]) % 12
        for beat in range(first_beat, self.meter):
            self.notes.append(Note(beat - self.meter, 0.9, pitch, _vel(self.rng, 70), MELODY))
            pitch += 2

    # ----- voicing ---------------------------------------------------------

    def voicing(self, chord: Chord, low: int, high: int) -> list:
        """Close-position voicing of the chord inside [low, high], inversion chosen at random."""
        inversion = int(self.rng.integers(len(chord.tones)))
        tones = chord.tones[inversion:] + chord.tones[:inversion]
        base = low + (tones[0] - low) % 12
        pitches = []
        previous = base - 1
        for tone in tones:
            pitch = previous + 1 + (tone - previous - 1) % 12
            pitches.append(pitch)
            previous = pitch
        while pitches[-1] > high and pitches[0] - 12 >= low - 6:
            pitches = [p - 12 for p in pitches]
        return pitches

    def bass_pitch(self, pitch_class: int) -> int:
        return 28 + (pitch_class - 28) % 12          # E1 .. D#2

    # ----- bass ------------------------------------------------------------

    def bass_bar(self, kind: str, start: float, bar_chords: list, next_chord: Chord, energy: int) -> None:
        rng, meter = self.rng, self.meter
        hits = []                                   # (offset, duration, tone, velocity)
        if kind == "whole":
            hits = [(0, meter, "R", 85)]
        elif kind in ("groups", "root_fifth", "boom"):
            for i, g in enumerate(self.group_starts):
                tone = "R" if (i == 0 or kind == "groups") else "5"
                length = self.groups[i]
                hits.append((g, length * (0.5 if kind == "boom" else 0.95), tone, 95 if i == 0 else 80))
            if kind == "boom" and meter <= 2:
                hits = [(0, 0.5, "R" if (start // meter) % 2 == 0 else "5", 95)]
        elif kind == "beats":
            hits = [(b, 0.9, "R" if b == 0 or rng.random() < 0.7 else "5", 95 if b == 0 else 78)
                    for b in range(meter)]
        elif kind == "eighths":
            hits = [(h / 2, 0.45, "R" if rng.random() < 0.85 else "8", 92 if h == 0 else (82 if h % 2 == 0 else 72))
                    for h in range(2 * meter)]
        elif kind == "walking":
            tones = ["R"] + [("3", "5", "8", "6")[rng.integers(4)] for _ in range(meter - 2)] + ["A"]
            hits = [(b, 0.9, tones[b] if b < len(tones) else "5", 88 if b == 0 else 80) for b in range(meter)]
        elif kind == "two_feel":
            hits = [(g, self.groups[i] * 0.95, "R" if i == 0 else "5", 85) for i, g in enumerate(self.group_starts)]
        elif kind == "reggae":                     # avoids the downbeat, leans on beat 3
            hits = [(0.5, 0.4, "R", 80), (1.5, 0.5, "R", 85), (2.0, 0.75, "3", 95), (2.75, 0.25, "5", 80),
                    (3.5, 0.5, "R", 85)]
        elif kind == "tumbao":                      # anticipates the next chord: nothing on beat 1
            hits = [(1.5, 1.5, "5", 95), (3.0, 1.0, "N", 100)]
        elif kind == "habanera":
            for g in range(0, meter, 2):
                hits += [(g, 0.7, "R", 95), (g + 0.75, 0.25, "5", 80), (g + 1.0, 0.45, "8", 85),
                         (g + 1.5, 0.45, "5", 80)]
        elif kind == "samba":                       # the surdo's weight is on beat 2
            for g in range(0, meter, 2):
                hits += [(g, 0.45, "R", 75), (g + 0.75, 0.25, "5", 70), (g + 1.0, 0.7, "L", 105),
                         (g + 1.75, 0.25, "R", 70)]
        elif kind == "dotted":
            for g in range(0, meter, 2):
                hits += [(g, 1.4, "R", 90), (g + 1.5, 0.45, "5", 80)]
        elif kind == "offbeat":
            hits = [(b + 0.5, 0.4, "R" if rng.random() < 0.8 else "8", 95) for b in range(meter)]
        elif kind == "funk":
            grid = np.arange(0, meter, 0.25)
            hits = [(0, 0.4, "R", 105)]
            for pos in grid[1:]:
                if rng.random() < (0.35 if pos % 1 else 0.25):
                    hits.append((float(pos), 0.2, ("R", "8", "5", "b7")[rng.integers(4)], int(rng.integers(60, 100))))
        elif kind == "sparse":
            hits = [(0, 1.5, "R", 100)] + ([(2.5, 0.5, "R", 85)] if meter >= 3 and rng.random() < 0.7 else [])
        elif kind == "compound":
            hits = [(0, 2.0, "R", 95), (2, 1.0, "5", 75), (3, 2.0, "R" if rng.random() < 0.5 else "5", 85),
                    (5, 1.0, "5", 70)]
        elif kind == "none":
            return
        for offset, duration, tone, velocity in hits:
            chord = _chord_at(bar_chords, offset)
            pitch = self.bass_tone(chord, tone, next_chord)
            if offset < meter:
                self.notes.append(Note(start + offset, duration, pitch, _vel(rng, velocity - 6 + 6 * energy), BASS))

    def bass_tone(self, chord: Chord, tone: str, next_chord: Chord) -> int:
        root = self.bass_pitch(chord.root)
        if tone == "R":
            return root
        if tone == "8":
            return root + 12
        if tone == "5":
            return root + 7
        if tone == "L":
            return root + 7 - 12 if root + 7 - 12 >= 24 else root + 7
        if tone == "3":
            return root + (chord.tones[1] - chord.root) % 12
        if tone == "6":
            return root + 9
        if tone == "b7":
            return root + 10
        if tone == "N":
            return self.bass_pitch(next_chord.root)
        if tone == "A":                            # chromatic approach to the next root
            target = self.bass_pitch(next_chord.root)
            return target + (1 if self.rng.random() < 0.5 else -1)
        return root

    # ----- comping ---------------------------------------------------------

    def comp_bar(self, kind: str, start: float, bar_chords: list, energy: int) -> None:
        rng, meter = self.rng, self.meter
        hits = []                                   # (offset, duration, velocity)
        broken = None                               # tone indices for arpeggiated patterns
        if kind == "sustain":
            hits = [(off, _chord_length(bar_chords, i, meter), 70) for i, (off, _) in enumerate(bar_chords)]
        elif kind == "block":
            hits = [(off, _chord_length(bar_chords, i, meter) * 0.95, 85) for i, (off, _) in enumerate(bar_chords)]
        elif kind == "groups":
            hits = [(g, self.groups[i] * 0.95, 88 if i == 0 else 75) for i, g in enumerate(self.group_starts)]
        elif kind == "beats":
            hits = [(b, 0.9, 85 if b == 0 else (75 if b in self.group_starts else 68)) for b in range(meter)]
        elif kind == "oom_pah":                     # chords on the weak beats, bass takes the strong ones
            hits = [(b, 0.45, 72) for b in range(meter) if b not in self.group_starts]
            if meter <= 2:
                hits = [(0.5, 0.3, 70), (1.5, 0.3, 72)] if meter == 2 else [(0.5, 0.3, 70)]
        elif kind == "skank":                       # the "and" of every beat, short and loud
            hits = [(b + 0.5, 0.22, 100) for b in range(meter)]
        elif kind == "strum":
            pattern = [0, 1, 1.5, 2.5, 3, 3.5] if meter == 4 else [h / 2 for h in range(2 * meter)]
            if self.fast:
                pattern = list(range(meter))
            hits = [(p, 0.45, 90 if p == 0 else (80 if p in self.group_starts else 68)) for p in pattern]
        elif kind == "stabs":
            grid = np.arange(0, meter, 0.5 if self.fast else 0.25)
            chosen = [p for p in grid if rng.random() < 0.22]
            hits = [(float(p), 0.15, int(rng.integers(80, 110))) for p in chosen] or [(0.5, 0.15, 95)]
        elif kind == "swing_comp":
            candidates = [0, 1.5, 2.5, 3.5, 1, 3, 2] if meter == 4 else [0, 1, 1.5, 2, 2.5]
            count = int(rng.integers(1, 4))
            chosen = sorted(set(candidates[i] for i in rng.integers(len(candidates), size=count)))
            hits = [(float(p), 0.6, int(rng.integers(65, 90))) for p in chosen if p < meter]
        elif kind == "montuno":
            pattern = [0, 0.5, 1.5, 2, 2.5, 3.5]
            hits = [(p, 0.35, 85 if p % 1 else 72) for p in pattern if p < meter]
            broken = [0, 1, 2, 1, 2, 0]
        elif kind == "marcato":                     # tango: heavy chords on every beat
            hits = [(b, 0.3, 100 if b % 2 == 0 else 82) for b in range(meter)]
        elif kind == "habanera":
            for g in range(0, meter, 2):
                hits += [(g, 0.6, 95), (g + 0.75, 0.2, 78), (g + 1.0, 0.4, 85), (g + 1.5, 0.4, 80)]
        elif kind == "bossa":
            pattern = [0, 1.5, 2.5, 3.0] if meter >= 4 else [0, 0.75, 1.5]
            hits = [(p, 0.4, 75) for p in pattern if p < meter]
        elif kind in ("arpeggio", "alberti", "travis", "compound_arp"):
            step = 1.0 if self.fast else (0.25 if (self.slow and kind != "travis") else 0.5)
            if kind == "compound_arp":
                step = 1.0
            positions = np.arange(0, meter, step)
            if kind == "alberti":
                broken = [0, 2, 1, 2]
            elif kind == "travis":
                broken = [0, 2, 1, 3]
            else:
                broken = [0, 1, 2, 3, 2, 1] if rng.random() < 0.5 else [0, 1, 2, 1]
                if self.slow and step == 0.25:
                    broken = broken[:4]             # four notes a beat: every beat starts low
            hits = [(float(p), step * 1.5, 82 if p == 0 else (74 if p in self.group_starts else self.weak_velocity(p)))
                    for p in positions]
        elif kind == "none":
            return
        # Slow broken chords keep one voicing per chord, so that each beat's first
        # note is the lowest of its beat.
        voiced = [sorted(self.voicing(chord, 48, 72)) for _, chord in bar_chords] \
            if broken is not None and self.slow else None
        for index, (offset, duration, velocity) in enumerate(hits):
            if offset >= meter:
                continue
            chord = _chord_at(bar_chords, offset)
            pitches = self.voicing(chord, 52, 76) if broken is None else None
            if broken is not None:
                if voiced is None:
                    tones = sorted(self.voicing(chord, 48, 72))
                else:
                    tones = voiced[_chord_index(bar_chords, offset)]
                tones = [tones[0] - 12] + tones if kind == "travis" else tones
                pitches = [tones[broken[index % len(broken)] % len(tones)]]
            velocity = _vel(rng, velocity - 8 + 6 * energy)
            for pitch in pitches:
                self.notes.append(Note(start + offset, duration, pitch, velocity, COMP))

    def weak_velocity(self, position: float) -> int:
        """Velocity of a broken-chord note off the group starts; slow pieces lean on
        each beat a little more than on the notes between."""
        if not self.slow:
            return 62
        return 70 if position % 1 == 0 else 58

    def pad_bar(self, start: float, bar_chords: list) -> None:
        for i, (offset, chord) in enumerate(bar_chords):
            length = _chord_length(bar_chords, i, self.meter)
            for pitch in self.voicing(chord, 55, 79):
                self.notes.append(Note(start + offset, length * 0.98, pitch, _vel(self.rng, 62), PAD))

    # ----- melody ----------------------------------------------------------

    def melody_line(self, bars: int, chords: list) -> list:
        """A melody over `bars` bars: two-bar phrases of chord and passing tones, repeated with variation."""
        rng, meter = self.rng, self.meter
        syncopation = {"reggae": 0.5, "funk": 0.5, "salsa": 0.5, "samba": 0.5, "bossa": 0.4,
                       "swing": 0.4, "ska": 0.4, "hiphop": 0.4}.get(self.style.name, 0.15)
        scale_pitches = [p for p in range(55, 90) if (p - self.tonic) % 12 in self.scale]
        notes: list[Note] = []
        phrase_bars = 2
        motif: list = []
        low, high = 4, len(scale_pitches) - 5
        pitch_index = len(scale_pitches) // 2
        for phrase_start in range(0, bars, phrase_bars):
            if motif and rng.random() < 0.5:        # repeat the previous phrase's rhythm
                rhythm = motif
            else:
                rhythm = self.melody_rhythm(phrase_bars, syncopation)
                motif = rhythm
            for position, duration in rhythm:
                bar = phrase_start + int(position // meter)
                if bar >= bars:
                    break
                chord = _chord_at(chords[bar % len(chords)], position % meter)
                strong = position % 1 == 0 and (position % meter) in self.group_starts
                if strong:
                    candidates = [i for i, p in enumerate(scale_pitches) if p % 12 in chord.tones]
                    pitch_index = min(candidates, key=lambda i: abs(i - pitch_index) + rng.random())
                else:
                    step = int(rng.choice([-2, -1, -1, 1, 1, 2]))
                    # Steer back towards the middle of the range instead of sticking to its edges.
                    if pitch_index < low + 3:
                        step = abs(step)
                    elif pitch_index > high - 3:
                        step = -abs(step)
                    pitch_index += step
                pitch_index = int(np.clip(pitch_index, low, high))
                velocity = 88 if strong else 76
                notes.append(Note(phrase_start * meter + position, duration, scale_pitches[pitch_index],
                                  velocity, MELODY))
        return notes

    def melody_rhythm(self, bars: int, syncopation: float) -> list:
        """Onsets and durations (in beats) for a phrase; the phrase ends on a long note and a rest."""
        rng, meter = self.rng, self.meter
        total = bars * meter
        events = []
        position = 0.0 if rng.random() < 0.7 else 0.5
        end = total - meter                          # the last bar holds the phrase's final note
        while position < end:
            if self.fast:
                choice = rng.choice([1.0, 2.0, 0.5], p=[0.55, 0.3, 0.15])
            else:
                choice = rng.choice([1.0, 0.5, 2.0, 0.25, 1.5], p=[0.35, 0.35, 0.15, 0.05, 0.1])
            duration = float(choice)
            if rng.random() < syncopation and position % 1 == 0 and duration >= 1.0:
                position += 0.5                      # shift onto the off-beat
            if position >= end:
                break
            events.append((position, min(duration, end - position) * 0.95))
            position += duration
            if rng.random() < 0.12:
                position += 1.0                      # a breath
        events.append((float(end), meter * 0.9))
        return events

    # ----- percussion ------------------------------------------------------

    def drum_bar(self, kind: str, start: float, energy: int, phrase_end: bool, section_start: bool) -> None:
        rng, meter = self.rng, self.meter
        hits = []                                    # (offset, drum note, velocity)
        hat = RIDE if energy == 2 and rng.random() < 0.3 else CLOSED_HAT
        backbeats = [b for b in range(meter) if b % 2 == 1] or [0]
        if kind in ("rock", "pop", "punk", "halftime", "ballad"):
            step = 1.0 if kind == "ballad" and self.slow is False else 0.5
            if kind == "pop" and not self.fast and rng.random() < 0.4:
                step = 0.25
            if kind == "punk":
                step = 0.5
            hits += [(float(p), hat, 90 if p % 1 == 0 else 65) for p in np.arange(0, meter, step)]
            kicks = [0] + [g for g in self.group_starts[1:]]
            if meter == 3:
                kicks = [0]
            if kind in ("rock", "pop") and meter == 4 and rng.random() < 0.5:
                kicks += [2.5]
            if kind == "punk":
                kicks = list(range(meter))
            hits += [(float(k), KICK, 100) for k in kicks]
            snares = [2] if kind == "halftime" and meter == 4 else backbeats
            if meter == 3:
                snares = [1, 2] if kind != "ballad" else [2]
            elif meter == 6:                         # two groups of three: the backbeat is beat 4
                snares = [3]
            hits += [(float(s), SIDE_STICK if kind == "ballad" and rng.random() < 0.5 else SNARE, 100) for s in snares]
        elif kind == "four_floor":
            hits += [(float(b), KICK, 110) for b in range(meter)]
            hits += [(b + 0.5, OPEN_HAT if rng.random() < 0.7 else CLOSED_HAT, 85) for b in range(meter)]
            hits += [(float(b), CLAP, 95) for b in backbeats]
            if energy == 2:
                hits += [(b + 0.25 * k, CLOSED_HAT, 55) for b in range(meter) for k in (1, 3)]
        elif kind == "funk":
            hits += [(p, CLOSED_HAT, 85 if p % 0.5 == 0 else 55) for p in np.arange(0, meter, 0.25)]
            hits += [(0.0, KICK, 105), (0.75, KICK, 85), (2.5, KICK, 95)]
            if rng.random() < 0.5:
                hits.append((2.25, KICK, 80))
            hits += [(float(b), SNARE, 105) for b in backbeats]
            hits += [(float(p), SNARE, 35) for p in np.arange(0.25, meter, 0.25) if rng.random() < 0.12]
        elif kind == "hiphop":
            hits += [(p, CLOSED_HAT, 75 if p % 0.5 == 0 else 50) for p in np.arange(0, meter, 0.25 if rng.random() < 0.5 else 0.5)]
            hits += [(0.0, KICK, 110), (1.75, KICK, 85), (2.5, KICK, 100)]
            hits += [(float(b), SNARE if rng.random() < 0.7 else CLAP, 105) for b in backbeats]
        elif kind == "one_drop":                     # nothing on beat 1: kick and rim on beat 3
            hits += [(b + h, CLOSED_HAT, 70 if h == 0 else 55) for b in range(meter) for h in (0, 0.5)]
            hits += [(2.0, KICK, 105), (2.0, SIDE_STICK if rng.random() < 0.6 else SNARE, 105)]
            if rng.random() < 0.3:
                hits.append((3.5, OPEN_HAT, 70))
        elif kind == "offbeat_hats":
            hits += [(b + 0.5, OPEN_HAT if rng.random() < 0.5 else CLOSED_HAT, 90) for b in range(meter)]
            hits += [(0.0, KICK, 100)] + [(float(b), SNARE, 95) for b in backbeats]
            if meter == 4:
                hits.append((2.0, KICK, 95))
        elif kind in ("swing", "brush_ballad"):
            ride = RIDE if kind == "swing" else SNARE
            base = 85 if kind == "swing" else 45
            hits += [(float(b), ride, base) for b in range(meter)]
            hits += [(b + 0.5, ride, base - 15) for b in range(meter) if b % 2 == 1]
            hits += [(float(b), PEDAL_HAT, 70) for b in backbeats]
            hits += [(float(b), KICK, 40) for b in range(meter)]
            hits += [(b + 0.5, SNARE, 50) for b in range(meter) if rng.random() < 0.12]
        elif kind == "waltz":
            hits += [(0.0, KICK, 95)] + [(float(b), CLOSED_HAT, 75) for b in range(1, meter)]
            if rng.random() < 0.6:
                hits += [(float(b), SNARE, 55) for b in range(1, meter)]
        elif kind == "samba":                        # surdo accent on beat 2, shaker on sixteenths
            for g in range(0, meter, 2):
                hits += [(g + 0.0, FLOOR_TOM, 70), (g + 1.0, FLOOR_TOM, 115), (g + 1.0, KICK, 90)]
                hits += [(g + p, WOODBLOCK, 80) for p in (0.25, 0.75, 1.25, 1.5) if rng.random() < 0.85]
            hits += [(p, MARACAS, 80 if p % 0.5 else 50) for p in np.arange(0, meter, 0.25)]
        elif kind == "bossa":
            hits += [(float(p), CLOSED_HAT if rng.random() < 0.5 else MARACAS, 60) for p in np.arange(0, meter, 0.5)]
            bar_index = int(start // meter)
            clave = (0, 0.75, 1.5, 2.5, 3.25) if bar_index % 2 == 0 else (0.5, 1.5, 2.75)
            hits += [(p, SIDE_STICK, 85) for p in clave if p < meter]
            for g in range(0, meter, 2):
                hits += [(g + 0.0, KICK, 80), (g + 1.5, KICK, 70)]
        elif kind == "latin":
            bar_index = int(start // meter)
            clave = (0, 0.75, 1.5) if bar_index % 2 == 0 else (1.0, 2.0)
            hits += [(float(p) * (meter / 4), CLAVES, 95) for p in clave]
            hits += [(float(b), COWBELL, 90 if b % 2 == 0 else 70) for b in range(meter)]
            hits += [(3.0, LOW_CONGA, 100), (3.5, LOW_CONGA, 95), (1.0, HIGH_CONGA, 70), (2.5, HIGH_CONGA, 80)]
            hits += [(3.5, KICK, 90)] if meter == 4 else []
        elif kind == "train":
            hits += [(p, SNARE, 85 if (p % 1 == 0 and int(p) in backbeats) else 50) for p in np.arange(0, meter, 0.5)]
            hits += [(float(g), KICK, 95) for g in self.group_starts]
        elif kind == "march":
            hits += [(p, SNARE, 95 if p % 1 == 0 else 60) for p in np.arange(0, meter, 0.5)]
            hits += [(float(b), KICK, 100) for b in range(meter)]
            if rng.random() < 0.4:
                hits += [(float(b), CRASH, 70) for b in range(meter) if b % 2 == 1]
        elif kind == "compound":
            hits += [(float(b), CLOSED_HAT, 80 if b % 3 == 0 else 60) for b in range(meter)]
            hits += [(0.0, KICK, 100), (3.0, SNARE, 100)]
            if rng.random() < 0.4:
                hits.append((5.0, KICK, 80))
        elif kind == "odd":
            hits += [(p, CLOSED_HAT, 80 if p % 1 == 0 else 55) for p in np.arange(0, meter, 0.5)]
            hits += [(float(g), KICK if i % 2 == 0 else SNARE, 100) for i, g in enumerate(self.group_starts)]
        if section_start and kind not in ("one_drop",):
            hits.append((0.0, CRASH, 105))
        if phrase_end and meter >= 2 and rng.random() < 0.6 and kind not in ("swing", "brush_ballad", "samba"):
            hits = [h for h in hits if h[0] < meter - 1]
            step = 0.5 if self.fast else 0.25
            toms = (SNARE, HIGH_TOM, MID_TOM, LOW_TOM, FLOOR_TOM)
            for i, p in enumerate(np.arange(meter - 1, meter, step)):
                hits.append((float(p), toms[min(i, len(toms) - 1)] if rng.random() < 0.6 else SNARE, 95))
        for offset, note, velocity in hits:
            if 0 <= offset < meter:
                self.notes.append(Note(start + offset, 0.2, note, _vel(rng, velocity - 8 + 6 * energy), DRUMS))


def swing_position(position: float, ratio: float) -> float:
    """Move the off-beat eighth of each beat to `ratio` of the beat (0.5 = straight)."""
    beat = np.floor(position)
    fraction = position - beat
    if abs(fraction - 0.5) < 1e-6:
        return float(beat + ratio)
    if abs(fraction - 0.25) < 1e-6 or abs(fraction - 0.75) < 1e-6:
        # Sixteenths follow proportionally so that they stay between their neighbours.
        return float(beat + (fraction * 2 * ratio if fraction < 0.5 else ratio + (fraction - 0.5) * 2 * (1 - ratio)))
    return position


def compose_piece(style_name: str, meter: int, bars: int, bpm: float, rng: np.random.Generator,
                  with_drums: bool = True, swing: float | None = None) -> Piece:
    """Compose one piece of the named style."""
    style = STYLES[style_name]
    return Arranger(style, meter, bars, bpm, rng, with_drums=with_drums, swing=swing).compose()


# Click sounds: (accent, other beats) as General MIDI drum notes, or pitched
# (program, accent pitch, other pitch) on a melodic channel, like a metronome's beep.
CLICK_DRUMS = ((76, 77), (75, 75), (37, 37), (56, 56), (81, 80), (76, 76), (36, 42))
CLICK_PITCHED = ((115, 84, 79), (13, 96, 89), (9, 96, 91), (80, 93, 81), (12, 91, 84), (11, 96, 84),
                 (80, 83, 83), (115, 84, 84))


def compose_click_track(meter: int, bars: int, rng: np.random.Generator) -> Piece:
    """A metronome: a click on every beat, the downbeat's louder or higher; sometimes
    softer clicks between the beats. No other part."""
    pitched = rng.random() < 0.4
    if pitched:
        program, accent, other = _pick(rng, CLICK_PITCHED)
        channel, programs = 0, {0: int(program)}
    else:
        accent, other = _pick(rng, CLICK_DRUMS)
        channel, programs = DRUMS, {DRUMS: int(_pick(rng, KITS["standard"] + KITS["electronic"]))}
    loud = float(rng.uniform(95, 125))
    soft = loud - float(rng.uniform(15, 45))
    subdivision = int(rng.choice((1, 2, 3, 4), p=(0.7, 0.15, 0.05, 0.1)))
    notes = []
    last_beat = bars * meter
    for beat in range(last_beat + 1):
        downbeat = beat % meter == 0
        level = loud if downbeat else soft
        velocity = int(np.clip(_vel(rng, level), level - 10, 127))
        notes.append(Note(float(beat), 0.1, int(accent if downbeat else other), velocity, channel))
        if beat < last_beat:
            for k in range(1, subdivision):
                between = int(max(20, soft - 30 + rng.integers(-3, 4)))
                notes.append(Note(beat + k / subdivision, 0.05, int(other), between, channel))
    return Piece(meter, bars, notes, programs, 0, last_beat, "click", "",
                 {"sound": "pitched" if pitched else "drums", "accent": int(accent), "other": int(other),
                  "subdivision": subdivision})


def styles_for(meter: int, bpm: float) -> list:
    """Styles that can play in `meter` at `bpm`."""
    return [s for s in STYLES.values() if meter in s.meters and s.tempo[0] <= bpm <= s.tempo[1]]


def _pick(rng: np.random.Generator, options: tuple):
    return options[int(rng.integers(len(options)))]


def _vel(rng: np.random.Generator, velocity: float) -> int:
    return int(np.clip(velocity + rng.normal(0, 6), 20, 127))


def _chord_index(bar_chords: list, offset: float) -> int:
    """Index in `bar_chords` of the chord that sounds `offset` beats into the bar."""
    index = 0
    for i, (start, _) in enumerate(bar_chords):
        if offset >= start - 1e-9:
            index = i
    return index


def _chord_at(bar_chords: list, offset: float) -> Chord:
    return bar_chords[_chord_index(bar_chords, offset)][1]


def _chord_length(bar_chords: list, index: int, meter: int) -> float:
    end = bar_chords[index + 1][0] if index + 1 < len(bar_chords) else meter
    return end - bar_chords[index][0]

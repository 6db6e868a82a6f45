#!/usr/bin/python3
"""Audio without a beat, music in hard conditions, and the margins of the rule that
decides between them.

    /usr/bin/python3 tools/model/pulse_evidence.py negatives --out DIR
    /usr/bin/python3 tools/model/pulse_evidence.py repeaters --out DIR
    /usr/bin/python3 tools/model/pulse_evidence.py soft --out DIR
    /usr/bin/python3 tools/model/pulse_evidence.py variants --out DIR music.wav...
    build/release/bench/analysis_bench --threads 3 DIR/*.wav > negatives.jsonl
    build/release/bench/analysis_bench --threads 3 <music files> > music.jsonl
    /usr/bin/python3 tools/model/pulse_evidence.py margins --music music.jsonl --negatives negatives.jsonl

`negatives` writes 16-bit stereo WAVs at 44100 Hz, each 40, 10 and 4 s long (or
the lengths --seconds gives):
white, pink and brown noise made by sox as a user makes it (`sox -n -r 44100 -c 2
f.wav synth 40 brownnoise vol 0.5`) at peak levels from -60 to 0 dBFS in 6 dB
steps, and tones and chords of one to four sine or square partials between 50 Hz
and 8 kHz at levels drawn from -60 to 0 dBFS.

`repeaters` writes sounds that repeat far slower than a beat, 60 s each at peaks
of -40, -30, -20, -10 and -3 dBFS: sirens wailing between 650 and 1500 Hz and back
every 2, 3, 4, 6 or 8 s (a sine, and one with odd harmonics), sweeps from 100 Hz to
5 kHz starting again every 5, 10, 15 or 20 s (rising by equal ratios or by equal
steps), and sweeps up and down again over 10, 15 or 20 s.

`soft` writes pieces without drums as a user might render them with fluidsynth
(FluidR3_GM): string chords on every beat at 50 bpm and held for a bar at 60 bpm,
a choir at 56 bpm, a flute melody at 72 bpm, a piano waltz at 90 bpm, legato
piano at 60 and 80 bpm and an organ at 66 bpm.

`variants` writes, for every music file, the conditions under which its beats
must stay: DIR/gain-10, gain-20, gain-30 (the file 10, 20, 30 dB down), pink20 and
pink10 (pink noise at 20 and 10 dB below the file's RMS level) and loop2, loop3,
loop4, loop8 (2, 3, 4 and 8 s from 5 s in), as 16-bit WAVs.

`margins` reads analysis_bench output, whose "pulse" field holds
what the analysis measured (analysis/decoder/PulseEvidence.h), and applies the
rule as the analysis does (every stream heard at the reference level; a silent one
never decoded): a stream at least SHORTEST_FRAMES long is asked for a
share k of the evidence, k growing from 0 there to 1 at FULL_FRAMES; its beats
are kept when

    moments >= k (CLEAR + CLEAR_WEIGHT x typical),
    contrast >= k CONTRAST or moments >= k (QUIET + QUIET_WEIGHT x typical), and
    unless repetition >= REPEATS: beat share >= k BEAT_SHARE and onset share >= k ONSET_SHARE.

For every part it prints how close the music files and the negatives come
to its threshold, and the files on the wrong side.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys

import numpy as np

# The rule's thresholds, as PulseEvidence holds them.
CLEAR, CLEAR_WEIGHT, CONTRAST, QUIET, QUIET_WEIGHT = 0.3, 2.0, 0.13, 0.55, 5.0
REPEATS, BEAT_SHARE, ONSET_SHARE = 0.6, 0.27, 0.09
SHORTEST_FRAMES, FULL_FRAMES = 200, 300

RATE = 44100
LEVELS_DB = tuple(range(-60, 1, 6))
SECONDS = (40, 10, 4)
REPEATER_LEVELS_DB = (-40, -30, -20, -10, -3)
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def tone(seconds: float, partials, level_db: float, square: bool, rng: np.random.Generator) -> np.ndarray:
    """A steady mix of partials (random phases), peak at level_db dBFS, the same on both channels."""
    t = np.arange(int(seconds * RATE)) / RATE
    mix = np.zeros(len(t))
    for frequency in partials:
        wave = np.sin(2 * np.pi * frequency * t + rng.uniform(0, 2 * np.pi))
        mix += np.sign(wave) if square else wave
    mix *= 10 ** (level_db / 20) / np.max(np.abs(mix))
    return np.repeat(mix[:, None], 2, axis=1)


def write_negatives(out: str, seed: int = 1, lengths=SECONDS) -> list:
    """Writes the noise and tone files of each length (seconds) into `out`; returns their paths."""
    import soundfile

    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(seed)
    paths = []
    for seconds in lengths:
        for colour in ("white", "pink", "brown"):
            for level in LEVELS_DB:
                path = os.path.join(out, f"{colour}noise{level}dB-{seconds}s.wav")
                subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", path, "synth", str(seconds),
                                f"{colour}noise", "vol", f"{10 ** (level / 20):.6f}"], check=True, capture_output=True)
                paths.append(path)
        for count in (1, 2, 3, 4):
            for square in (False, True):
                for _ in range(3):
                    partials = np.exp(rng.uniform(np.log(50.0), np.log(8000.0), size=count))
                    level = float(rng.uniform(-60.0, 0.0))
                    name = "-".join(f"{f:.0f}" for f in partials)
                    path = os.path.join(out, f"{'square' if square else 'sine'}{name}Hz{level:.0f}dB-{seconds}s.wav")
                    soundfile.write(path, tone(seconds, partials, level, square, rng), RATE, subtype="PCM_16")
                    paths.append(path)
    return paths


def glide(frequency: np.ndarray, level_db: float, odd_harmonics: bool = False) -> np.ndarray:
    """A tone following the frequency (Hz per sample) without phase jumps, peak at level_db, stereo."""
    phase = 2 * np.pi * np.cumsum(frequency) / RATE
    wave = np.sin(phase)
    if odd_harmonics:
        wave = wave + np.sin(3 * phase) / 3 + np.sin(5 * phase) / 5
    wave *= 10 ** (level_db / 20) / np.max(np.abs(wave))
    return np.repeat(wave[:, None], 2, axis=1)


def repeater_frequencies(seconds: float = 60.0) -> dict:
    """name -> frequency per sample of every repeating sound."""
    t = np.arange(int(seconds * RATE)) / RATE
    sounds = {}
    for period in (2, 3, 4, 6, 8):
        sounds[f"siren{period}s"] = 650 + 425 * (1 - np.cos(2 * np.pi * t / period))
    for period in (5, 10, 15, 20):
        phase = (t % period) / period
        sounds[f"sweeplog{period}s"] = 100 * 50 ** phase
        sounds[f"sweeplin{period}s"] = 100 + 4900 * phase
    for period in (10, 15, 20):
        sounds[f"updown{period}s"] = 100 * 50 ** (1 - np.abs(2 * ((t % period) / period) - 1))
    return sounds


def write_repeaters(out: str) -> list:
    import soundfile

    os.makedirs(out, exist_ok=True)
    paths = []
    for name, frequency in repeater_frequencies().items():
        for level in REPEATER_LEVELS_DB:
            for odd in ((False, True) if name.startswith("siren") else (False,)):
                path = os.path.join(out, f"{name.replace('siren', 'sirenh' if odd else 'siren')}{level}dB.wav")
                soundfile.write(path, glide(frequency, level, odd), RATE, subtype="PCM_16")
                paths.append(path)
    return paths


# C major: the chords of a looping progression as (root, chord tones) in semitones.
PROGRESSION = [(0, (0, 4, 7)), (5, (5, 9, 12)), (7, (7, 11, 14)), (0, (0, 4, 7)),
               (9, (9, 12, 16)), (5, (5, 9, 12)), (2, (2, 5, 9)), (7, (7, 11, 14))]


def chords(bars: int, meter: int, on_every_beat: bool = True, velocity: int = 70) -> list:
    """(start beat, beats, pitch, velocity) of a chord with its bass, per beat or held for the bar."""
    notes = []
    for bar in range(bars):
        root, tones = PROGRESSION[bar % len(PROGRESSION)]
        for beat in range(meter if on_every_beat else 1):
            length = 1.0 if on_every_beat else float(meter)
            start = bar * meter + beat
            notes += [(start, 0.98 * length, 60 + p, velocity) for p in tones] + [(start, 0.98 * length, 48 + root, velocity)]
    return notes


def melody(bars: int, meter: int, seed: int, base: int = 72) -> list:
    """A legato scale-wise melody of quarter, half and eighth notes, accented on the downbeats."""
    rng = np.random.default_rng(seed)
    scale = (0, 2, 4, 5, 7, 9, 11, 12, 14)
    notes, position, step = [], 0.0, 4
    while position < bars * meter:
        length = float(rng.choice((1.0, 1.0, 0.5, 2.0))) if position % 1 == 0 else 0.5
        length = min(length, bars * meter - position)
        step = int(np.clip(step + rng.integers(-2, 3), 0, len(scale) - 1))
        notes.append((position, length, base + scale[step], 80 if position % meter == 0 else 65))
        position += length
    return notes


def waltz(bars: int) -> list:
    notes = []
    for bar in range(bars):
        root, tones = PROGRESSION[bar % len(PROGRESSION)]
        notes.append((bar * 3, 0.9, 36 + root, 85))
        notes += [(bar * 3 + beat, 0.6, 60 + p, 60) for beat in (1, 2) for p in tones]
    return notes + melody(bars, 3, 7, 76)


def legato_piano(bars: int, meter: int) -> list:
    held = [(bar * meter, 0.99 * meter, 48 + p, 55) for bar in range(bars) for p in PROGRESSION[bar % 8][1]]
    return melody(bars, meter, 5) + held


SOFT_PIECES = {
    # name: (bpm, General MIDI program, beats per bar, bars, notes)
    "soft-strings50": (50, 48, 4, 16, lambda: chords(16, 4)),
    "soft-strings-held60": (60, 48, 4, 16, lambda: chords(16, 4, on_every_beat=False)),
    "soft-choir56": (56, 52, 4, 16, lambda: chords(16, 4, velocity=75)),
    "soft-flute72": (72, 73, 4, 20, lambda: melody(20, 4, 11, 76)),
    "soft-pianowaltz90": (90, 0, 3, 24, lambda: waltz(24)),
    "soft-pianolegato60": (60, 0, 4, 16, lambda: legato_piano(16, 4)),
    "soft-pianolegato80": (80, 0, 4, 20, lambda: legato_piano(20, 4)),
    "soft-organ66": (66, 19, 4, 16, lambda: chords(16, 4)),
}


def write_midi(path: str, bpm: float, program: int, notes: list) -> None:
    import mido

    midi = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=int(60e6 / bpm)))
    track.append(mido.Message("program_change", program=program, channel=0))
    events = sorted([(int(start * 480), 1, pitch, velocity) for start, _, pitch, velocity in notes]
                    + [(int((start + length) * 480), 0, pitch, 0) for start, length, pitch, _ in notes])
    now = 0
    for tick, on, pitch, velocity in events:
        track.append(mido.Message("note_on" if on else "note_off", note=pitch, velocity=velocity, time=tick - now, channel=0))
        now = tick
    midi.save(path)


def write_soft(out: str) -> list:
    os.makedirs(out, exist_ok=True)
    paths = []
    for name, (bpm, program, _, _, notes) in SOFT_PIECES.items():
        midi_path, wav_path = os.path.join(out, name + ".mid"), os.path.join(out, name + ".wav")
        write_midi(midi_path, bpm, program, notes())
        subprocess.run(["fluidsynth", "-ni", "-q", "-r", str(RATE), "-g", "0.5", "-o", "audio.file.format=s16",
                        "-F", wav_path, SOUNDFONT, midi_path], check=True, capture_output=True)
        paths.append(wav_path)
    return paths


def variants_of(audio: np.ndarray, rate: int, rng: np.random.Generator) -> dict:
    """variant name -> audio at the same rate (None where the file is too short for the clip)."""
    import audio as augment

    out = {f"gain{g}": audio * 10 ** (g / 20) for g in (-10, -20, -30)}
    power = np.mean(audio ** 2)
    for snr in (20, 10):
        noise = np.stack([augment.noise(len(audio), "pink", rng) for _ in range(audio.shape[1])], axis=1)
        mixed = audio + noise * np.sqrt(power / 10 ** (snr / 10))
        out[f"pink{snr}"] = mixed / max(1.0, float(np.max(np.abs(mixed))))
    for seconds in (2, 3, 4, 8):
        clip = audio[5 * rate:(5 + seconds) * rate]
        out[f"loop{seconds}"] = clip if len(clip) == seconds * rate else None
    return out


def write_variants(out: str, files: list, seed: int = 5) -> int:
    import soundfile

    written = 0
    for index, path in enumerate(files):
        audio, rate = soundfile.read(path, dtype="float64", always_2d=True)
        for name, variant in variants_of(audio, rate, np.random.default_rng([seed, index])).items():
            if variant is None:
                continue
            os.makedirs(os.path.join(out, name), exist_ok=True)
            clipped = np.clip(variant, -1.0, 32767 / 32768)
            soundfile.write(os.path.join(out, name, os.path.basename(path)), clipped, rate, subtype="PCM_16")
            written += 1
    return written


def asked(frames: int) -> float:
    """The share of the evidence that a stream of this many frames must show."""
    return min(1.0, (frames - SHORTEST_FRAMES) / (FULL_FRAMES - SHORTEST_FRAMES))


def parts(pulse: dict, frames: int) -> dict:
    """How far a look's measures lie above each threshold (negative: below)."""
    k = asked(frames)
    t = pulse["typical"]
    return {"clear": pulse["moments"] - k * (CLEAR + CLEAR_WEIGHT * t),
            "contrast": pulse["contrast"] - k * CONTRAST,
            "quiet": pulse["moments"] - k * (QUIET + QUIET_WEIGHT * t),
            "repetition": REPEATS - pulse["repetition"],
            "beat share": pulse["beat_share"] - k * BEAT_SHARE,
            "onset share": pulse["onset_share"] - k * ONSET_SHARE}


def look_confirms(pulse: dict, frames: int) -> bool:
    if frames < SHORTEST_FRAMES:
        return True
    p = parts(pulse, frames)
    repeating = p["repetition"] <= 0
    return (p["clear"] >= 0 and (p["contrast"] >= 0 or p["quiet"] >= 0)
            and not (repeating and (p["beat share"] < 0 or p["onset share"] < 0)))


def looks(record: dict) -> list:
    """(pulse, frames) of the look the analysis took at a record's stream (none where the
    decoder did not run)."""
    pulse = record.get("pulse")
    return [(pulse, pulse["frames"])] if pulse else []


def is_confirmed(record: dict) -> bool:
    return any(look_confirms(pulse, frames) for pulse, frames in looks(record))


def read_bench(paths: list) -> list:
    records = []
    for path in paths:
        with open(path, encoding="utf-8") as lines:
            records += [json.loads(line) for line in lines if line.strip()]
    return records


def closest(records: list, music: bool) -> dict:
    """For every part of the rule, the judged look that comes closest to its threshold
    among those the part decides: {part: (distance, file)}. A music file should lie
    above each threshold (its confirming look), a negative below (every look); a
    negative distance is a file on the wrong side."""
    found = {}

    def keep(part, distance, record):
        if part not in found or distance < found[part][0]:
            found[part] = (distance, os.path.basename(record["file"]))

    for record in records:
        for pulse, frames in looks(record):
            if frames < SHORTEST_FRAMES:
                continue
            p = parts(pulse, frames)
            repeating = p["repetition"] <= 0
            if music:
                if not look_confirms(pulse, frames):
                    continue
                keep("clear", p["clear"], record)
                # Each alternative decides where the other one fails.
                if p["quiet"] < 0:
                    keep("contrast", p["contrast"], record)
                if p["contrast"] < 0:
                    keep("quiet", p["quiet"], record)
                if repeating:
                    keep("beat share", p["beat share"], record)
                    keep("onset share", p["onset share"], record)
                elif p["beat share"] < 0 or p["onset share"] < 0:
                    keep("repetition", p["repetition"], record)
            else:
                # A part decides a negative where every other part would confirm it.
                vetoed = repeating and (p["beat share"] < 0 or p["onset share"] < 0)
                passes = p["clear"] >= 0 and (p["contrast"] >= 0 or p["quiet"] >= 0)
                if (p["contrast"] >= 0 or p["quiet"] >= 0) and not vetoed:
                    keep("clear", -p["clear"], record)
                if p["clear"] >= 0 and p["quiet"] < 0 and not vetoed:
                    keep("contrast", -p["contrast"], record)
                if p["clear"] >= 0 and p["contrast"] < 0 and not vetoed:
                    keep("quiet", -p["quiet"], record)
                if passes and repeating:
                    if p["onset share"] >= 0:
                        keep("beat share", -p["beat share"], record)
                    if p["beat share"] >= 0:
                        keep("onset share", -p["onset share"], record)
                if passes and (p["beat share"] < 0 or p["onset share"] < 0):
                    keep("repetition", -p["repetition"], record)
    return found


def print_margins(label: str, records: list, music: bool) -> None:
    """The files on the wrong side (music without beats, negatives with beats), then how
    close the others come to each threshold."""
    wrong = [r for r in records if bool(r["beats"]) != music]
    print(f"{label}: {len(records)} files, {len(wrong)} {'without' if music else 'with'} beats")
    for record in wrong:
        print(f"  {'without' if music else 'with'} beats: {os.path.basename(record['file'])}")
    # A file whose beats the thresholds above would not explain: the rule has moved on.
    for record in records:
        if looks(record) and is_confirmed(record) != bool(record["beats"]):
            print(f"  not as the thresholds here say: {record['file']}")
    right = [r for r in records if bool(r["beats"]) == music]
    for part, (distance, name) in sorted(closest(right, music).items()):
        print(f"  {part:<11} {distance:+.3f}  {name}")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("negatives", help="write noise and tone files")
    make.add_argument("--out", required=True)
    make.add_argument("--seed", type=int, default=1)
    make.add_argument("--seconds", type=float, nargs="+", default=list(SECONDS), help="the lengths (default 40 10 4)")
    commands.add_parser("repeaters", help="write sirens and sweeps").add_argument("--out", required=True)
    commands.add_parser("soft", help="render soft pieces without drums").add_argument("--out", required=True)
    variants = commands.add_parser("variants", help="write every music file quieter, under noise and cut short")
    variants.add_argument("--out", required=True)
    variants.add_argument("files", nargs="+")
    margins = commands.add_parser("margins", help="the rule's margins on analysis_bench output")
    margins.add_argument("--music", nargs="+", default=[])
    margins.add_argument("--negatives", nargs="+", default=[])
    args = parser.parse_args(argv)

    if args.command == "negatives":
        lengths = [int(x) if x == int(x) else x for x in args.seconds]
        print(f"{len(write_negatives(args.out, args.seed, lengths))} files in {args.out}")
        return 0
    if args.command == "repeaters":
        print(f"{len(write_repeaters(args.out))} files in {args.out}")
        return 0
    if args.command == "soft":
        print(f"{len(write_soft(args.out))} files in {args.out}")
        return 0
    if args.command == "variants":
        print(f"{write_variants(args.out, args.files)} files in {args.out}")
        return 0
    for label, paths in (("music", args.music), ("negatives", args.negatives)):
        if paths:
            print_margins(label, read_bench(paths), label == "music")
    return 0


if __name__ == "__main__":
    sys.exit(main())

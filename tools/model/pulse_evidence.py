#!/usr/bin/python3
"""Audio without a beat, and the margins of the rule that gives it none.

    /usr/bin/python3 tools/model/pulse_evidence.py negatives --out DIR
    build/release/bench/analysis_bench --threads 3 DIR/*.wav > negatives.jsonl
    build/release/bench/analysis_bench --threads 3 <music files> > music.jsonl
    /usr/bin/python3 tools/model/pulse_evidence.py margins --music music.jsonl --negatives negatives.jsonl

`negatives` writes 16-bit stereo WAVs at 44100 Hz, each 40, 10 and 4 s long:
white, pink and brown noise made by sox as a user makes it (`sox -n -r 44100 -c 2
f.wav synth 40 brownnoise vol 0.5`) at peak levels from -60 to 0 dBFS in 6 dB
steps, and tones and chords of one to four sine or square partials between 50 Hz
and 8 kHz at levels drawn from -60 to 0 dBFS.

`margins` reads analysis_bench output, whose "pulse" field holds what the analysis
measured (analysis/decoder/PulseEvidence.h): the median activation ("typical"),
the level that three separate moments reach ("moments") and the mean activation at
the decoded beats above the median ("contrast"). The analysis keeps the decoded
beats when moments >= CLEAR + CLEAR_WEIGHT x typical and either contrast >=
CONTRAST or moments >= QUIET + QUIET_WEIGHT x typical; streams shorter than
SHORTEST_FRAMES are not judged. For every part it prints how close the music files
and the negatives come to its threshold.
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
SHORTEST_FRAMES = 200

RATE = 44100
LEVELS_DB = tuple(range(-60, 1, 6))
SECONDS = (40, 10, 4)


def tone(seconds: float, partials, level_db: float, square: bool, rng: np.random.Generator) -> np.ndarray:
    """A steady mix of partials (random phases), peak at level_db dBFS, the same on both channels."""
    t = np.arange(int(seconds * RATE)) / RATE
    mix = np.zeros(len(t))
    for frequency in partials:
        wave = np.sin(2 * np.pi * frequency * t + rng.uniform(0, 2 * np.pi))
        mix += np.sign(wave) if square else wave
    mix *= 10 ** (level_db / 20) / np.max(np.abs(mix))
    return np.repeat(mix[:, None], 2, axis=1)


def write_negatives(out: str, seed: int = 1) -> list:
    """Writes the noise and tone files into `out`; returns their paths."""
    import soundfile

    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(seed)
    paths = []
    for seconds in SECONDS:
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


def parts(pulse: dict) -> dict:
    """How far a record's measures lie above each threshold (negative: below)."""
    return {"clear": pulse["moments"] - (CLEAR + CLEAR_WEIGHT * pulse["typical"]),
            "contrast": pulse["contrast"] - CONTRAST,
            "quiet": pulse["moments"] - (QUIET + QUIET_WEIGHT * pulse["typical"])}


def is_confirmed(pulse: dict) -> bool:
    if pulse["frames"] < SHORTEST_FRAMES:
        return True
    p = parts(pulse)
    return p["clear"] >= 0 and (p["contrast"] >= 0 or p["quiet"] >= 0)


def read_bench(paths: list) -> list:
    records = []
    for path in paths:
        with open(path, encoding="utf-8") as lines:
            records += [json.loads(line) for line in lines if line.strip()]
    return records


def closest(records: list, music: bool) -> dict:
    """For every part of the rule, the judged record that comes closest to its threshold
    among those the part decides: {part: (distance, file)}. A music file should lie
    above each threshold, a negative below; a negative distance is a file on the wrong
    side."""
    judged = [r for r in records if r.get("pulse") and r["pulse"]["frames"] >= SHORTEST_FRAMES]
    found = {}

    def keep(part, distance, record):
        if part not in found or distance < found[part][0]:
            found[part] = (distance, os.path.basename(record["file"]))

    for record in judged:
        p = parts(record["pulse"])
        if music:
            keep("clear", p["clear"], record)
            # Each alternative decides where the other one fails.
            if p["quiet"] < 0:
                keep("contrast", p["contrast"], record)
            if p["contrast"] < 0:
                keep("quiet", p["quiet"], record)
        else:
            if p["contrast"] >= 0 or p["quiet"] >= 0:
                keep("clear", -p["clear"], record)
            if p["clear"] >= 0 and p["quiet"] < 0:
                keep("contrast", -p["contrast"], record)
            if p["clear"] >= 0 and p["contrast"] < 0:
                keep("quiet", -p["quiet"], record)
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
        if record.get("pulse") and is_confirmed(record["pulse"]) != bool(record["beats"]):
            print(f"  not as the thresholds here say: {record['file']}")
    right = [r for r in records if bool(r["beats"]) == music]
    for part, (distance, name) in sorted(closest(right, music).items()):
        print(f"  {part:<9} {distance:+.3f}  {name}")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("negatives", help="write noise and tone files")
    make.add_argument("--out", required=True)
    make.add_argument("--seed", type=int, default=1)
    margins = commands.add_parser("margins", help="the rule's margins on analysis_bench output")
    margins.add_argument("--music", nargs="+", default=[])
    margins.add_argument("--negatives", nargs="+", default=[])
    args = parser.parse_args(argv)

    if args.command == "negatives":
        print(f"{len(write_negatives(args.out, args.seed))} files in {args.out}")
        return 0
    for label, paths in (("music", args.music), ("negatives", args.negatives)):
        if paths:
            print_margins(label, read_bench(paths), label == "music")
    return 0


if __name__ == "__main__":
    sys.exit(main())

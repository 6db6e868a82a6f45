#!/usr/bin/python3
"""Write one short held-out piece with its beat annotations, quickly (for tests).

    /usr/bin/python3 tools/model/make_test_piece.py --out DIR [--seed 900001] \\
        [--soundfont /usr/share/sounds/sf2/TimGM6mb.sf2] [--seconds 30] \\
        [--style pop] [--meter 4] [--bpm 120] [--curve steady]

The piece comes from the same arranger as the training data, with a seed from a
range that training never uses; it is rendered straight to a 16-bit stereo WAV at
44100 Hz by fluidsynth, without augmentation. Needs only numpy, mido, fluidsynth
and a General MIDI soundfont. Prints one JSON line describing what it wrote.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import annotations  # noqa: E402
import make_dataset  # noqa: E402
import midi_io  # noqa: E402
import music  # noqa: E402

DEFAULT_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def make_piece(out_dir: str, seed: int, soundfont: str, seconds: float, style: str | None = None,
               meter: int | None = None, bpm: float | None = None, curve: str | None = None) -> dict:
    """Compose, render and annotate one piece; returns its description."""
    if seed < make_dataset.CI_SEED_BASE:
        raise ValueError(f"test pieces use seeds from {make_dataset.CI_SEED_BASE} up (training never does)")
    if not os.path.exists(soundfont):
        raise FileNotFoundError(f"no soundfont at {soundfont}")
    job = make_dataset.plan_generated(seed, "test", min_seconds=seconds, max_seconds=seconds)
    job.update({k: v for k, v in (("style", style), ("meter", meter), ("bpm", bpm), ("curve", curve))
                if v is not None})
    chosen = music.STYLES.get(job["style"])
    if chosen is None:
        raise ValueError(f"unknown style {job['style']!r}; known: {', '.join(sorted(music.STYLES))}")
    if job["meter"] not in chosen.meters:
        raise ValueError(f"style {job['style']} plays in {chosen.meters}, not in {job['meter']}")
    job["bars"] = max(2, int(round(seconds * job["bpm"] / 60 / job["meter"])))
    job["id"] = f"piece-{seed}"

    os.makedirs(out_dir, exist_ok=True)
    midi_path = os.path.join(out_dir, job["id"] + ".mid")
    wav_path = os.path.join(out_dir, job["id"] + ".wav")
    beats_path = os.path.join(out_dir, job["id"] + ".beats")
    piece, tempo = make_dataset.build_piece(job)
    rng = np.random.default_rng([seed, 3])
    performance = midi_io.Performance.random(sorted(piece.programs), rng)
    midi_io.write_midi(midi_path, piece, tempo, performance, rng)
    command = ["fluidsynth", "-ni", "-q", "-r", "44100", "-g", "0.5", "-o", "audio.file.format=s16",
               "-F", wav_path, soundfont, midi_path]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0 or not os.path.exists(wav_path):
        raise RuntimeError(f"fluidsynth failed: {result.stderr.strip()[-500:]}")
    beats = midi_io.beat_annotations(piece, tempo)
    annotations.write_annotations(beats_path, beats)
    return {"audio": wav_path, "annotations": beats_path, "style": job["style"], "meter": job["meter"],
            "bpm": job["bpm"], "curve": job["curve"], "beats": len(beats), "seed": seed,
            "soundfont": soundfont}


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="folder for the .wav, .beats and .mid files")
    parser.add_argument("--seed", type=int, default=make_dataset.CI_SEED_BASE + 1)
    parser.add_argument("--soundfont", default=DEFAULT_SOUNDFONT)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--style", choices=sorted(music.STYLES))
    parser.add_argument("--meter", type=int)
    parser.add_argument("--bpm", type=float)
    parser.add_argument("--curve", choices=("steady", "drift", "rubato"))
    args = parser.parse_args(argv)
    if not 2 <= args.seconds <= 600:
        parser.error("--seconds must lie in 2..600")
    if args.bpm is not None and not make_dataset.MIN_BPM <= args.bpm <= make_dataset.MAX_BPM:
        parser.error(f"--bpm must lie in {make_dataset.MIN_BPM:g}..{make_dataset.MAX_BPM:g}")
    try:
        description = make_piece(args.out, args.seed, args.soundfont, args.seconds, args.style, args.meter,
                                 args.bpm, args.curve)
    except (ValueError, FileNotFoundError, RuntimeError) as error:
        print(f"make_test_piece: {error}", file=sys.stderr)
        return 1
    print(json.dumps(description))
    return 0


if __name__ == "__main__":
    sys.exit(main())

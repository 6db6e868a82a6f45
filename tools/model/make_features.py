#!/usr/bin/python3
"""Compute the network's input features of every rendered file of a data set.

    /usr/bin/python3 tools/model/make_features.py --data /work/modeldata \\
        [--out /work/modeldata/features] [--dump build/release/tools/dump_features] [--jobs 4]

For each <split>/<id>.wav of the data set whose meta/<id>.json exists (the data set
writes it last, so the audio is complete), the samples go through the C++ feature
dump tool, which runs the analysis library's own feature extractor: training sees
exactly the features the product computes. The result is <out>/<id>.npy, frames x
320 float32. Files whose array is newer than their audio are skipped, and each array is
written under a temporary name and then renamed, so the tool can run again while
the data set is still being rendered, or after an interruption.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import soundfile

FEATURES = 320
SPLITS = ("train", "validation", "test")
DEFAULT_DUMP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build",
                                             "release", "tools", "dump_features"))


def rendered_files(data_root: str) -> list:
    """(id, audio path) of every finished file of the data set, sorted by id."""
    files = []
    for split in SPLITS:
        folder = os.path.join(data_root, split)
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            stem, extension = os.path.splitext(name)
            if extension == ".wav" and os.path.exists(os.path.join(data_root, "meta", stem + ".json")):
                files.append((stem, os.path.join(folder, name)))
    return sorted(files)


def compute_features(audio_path: str, dump: str) -> np.ndarray:
    """The analysis features (frames x 320 float32) of one audio file."""
    samples, sample_rate = soundfile.read(audio_path, dtype="float32", always_2d=True)
    result = subprocess.run([dump, str(sample_rate), str(samples.shape[1])],
                            input=np.ascontiguousarray(samples).tobytes(), capture_output=True, check=False)
    if result.returncode != 0:
        raise RuntimeError(f"{audio_path}: {dump} failed: {result.stderr.decode(errors='replace').strip()}")
    values = np.frombuffer(result.stdout, dtype=np.float32)
    if values.size % FEATURES != 0:
        raise RuntimeError(f"{audio_path}: {values.size} values are not whole frames of {FEATURES}")
    return values.reshape(-1, FEATURES)


def write_features(track_id: str, audio_path: str, out_root: str, dump: str) -> int:
    """Writes <out>/<id>.npy atomically; returns its frame count."""
    features = compute_features(audio_path, dump)
    target = os.path.join(out_root, track_id + ".npy")
    partial = target + ".partial.npy"
    np.save(partial, features)
    os.replace(partial, target)
    return len(features)


def is_current(array_path: str, audio_path: str) -> bool:
    """Whether the array exists and is at least as new as its audio: a file the data set
    renders again (or a copy of a data set whose changed files are rendered again) gets new
    features rather than the old ones."""
    return os.path.exists(array_path) and os.path.getmtime(array_path) >= os.path.getmtime(audio_path)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True, help="data set folder (train/, validation/, test/, meta/)")
    parser.add_argument("--out", help="feature folder (default: <data>/features)")
    parser.add_argument("--dump", default=DEFAULT_DUMP, help="the dump_features program")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args(argv)
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    if not os.access(args.dump, os.X_OK):
        print(f"make_features: no feature dump program at {args.dump} (build the project first)", file=sys.stderr)
        return 1
    out_root = args.out or os.path.join(args.data, "features")
    os.makedirs(out_root, exist_ok=True)

    todo = [(i, path) for i, path in rendered_files(args.data)
            if not is_current(os.path.join(out_root, i + ".npy"), path)]
    print(f"{len(todo)} files to do", flush=True)
    started, frames, failures = time.time(), 0, 0
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(write_features, i, path, out_root, args.dump) for i, path in todo]
        for done, future in enumerate(futures, 1):
            try:
                frames += future.result()
            except (RuntimeError, OSError) as error:  # soundfile reports unreadable audio as RuntimeError
                failures += 1
                print(f"make_features: {error}", file=sys.stderr)
            if done % 100 == 0:
                print(f"{done}/{len(todo)} files, {frames / 360000:.2f} h, {time.time() - started:.0f} s", flush=True)
    print(f"{len(todo) - failures} files written ({frames / 360000:.2f} h) in {time.time() - started:.0f} s; "
          f"{failures} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

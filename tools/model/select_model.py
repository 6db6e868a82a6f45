#!/usr/bin/python3
"""Compare trained networks through the complete C++ analysis and keep the best.

    /usr/bin/python3 tools/model/select_model.py --data /work/modeldata \\
        --work /work/modeldata/selection RUN/snapshots/epoch-*.pt ... \\
        [--split validation] [--threads 2] \\
        [--out analysis/data/beat_model.json --test-input FEATURES.npy]

The frame-level scores that train.py reports say little about what the decoder
makes of the activations (a network that is sure of every other beat scores
well on frames and gives half the tempo), so each candidate is exported as a
model document, embedded in a build of analysis_bench of its own (a build tree
in --work configured with TRV_BEAT_MODEL) and run over a split of the data set;
evaluate.py scores the result. Each candidate's figures are kept in
<work>/<name>.json and reused while its checkpoint is unchanged. The ranking is
by the mean of beat F-measure, downbeat F-measure, the share of correct tempi
and the share of correct bar lengths. With --out the best candidate is exported
there, its test case taken from --test-input.
"""

from __future__ import annotations

import argparse
import itertools
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import evaluate  # noqa: E402
import export_model  # noqa: E402

import numpy as np  # noqa: E402

PROJECT_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# Bumped when evaluate.py scores files differently, so that cached results are measured again.
SCORING = 2


def candidate_name(checkpoint: str, neither_bias: float = 0.0, downbeat_bias: float = 0.0) -> str:
    """run-stem, e.g. a-epoch-006 for runs/a/snapshots/epoch-006.pt, a-best for runs/a/best.pt;
    with bias shifts, suffixes such as -n2.5 (class 2) and -d0.5 (class 1)."""
    folder, stem = os.path.split(os.path.splitext(os.path.abspath(checkpoint))[0])
    if os.path.basename(folder) == "snapshots":
        folder = os.path.dirname(folder)
    return f"{os.path.basename(folder)}-{stem}" + (f"-n{neither_bias:g}" if neither_bias else "") \
        + (f"-d{downbeat_bias:g}" if downbeat_bias else "")


def ranking_score(means: dict) -> float:
    return ((means["F"] or 0.0) + (means["DF"] or 0.0) + means["tempo_ok"] + means["bar_ok"]) / 4


def build_bench(work: str, document: str) -> str:
    """analysis_bench with `document` embedded; returns the program's path."""
    build = os.path.join(work, "build")
    subprocess.run(["cmake", "-S", PROJECT_ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTRV_BUILD_TESTS=OFF", f"-DTRV_BEAT_MODEL={os.path.abspath(document)}"],
                   check=True, capture_output=True)
    subprocess.run(["cmake", "--build", build, "--target", "analysis_bench", "-j", str(min(4, os.cpu_count() or 2))],
                   check=True, capture_output=True)
    return os.path.join(build, "bench", "analysis_bench")


def measure(checkpoint: str, folder: str, work: str, threads: int, neither_bias: float = 0.0,
            downbeat_bias: float = 0.0) -> dict:
    """The evaluation means of one candidate, from the cache when its checkpoint is unchanged."""
    name = candidate_name(checkpoint, neither_bias, downbeat_bias)
    cache = os.path.join(work, name + ".json")
    stamp = os.path.getmtime(checkpoint)
    if os.path.exists(cache):
        with open(cache, encoding="utf-8") as source:
            cached = json.load(source)
        if cached.get("checkpoint_mtime") == stamp and cached.get("folder") == os.path.abspath(folder) \
                and cached.get("scoring") == SCORING:
            return cached["mean"]
    document = os.path.join(work, name + ".model.json")
    random = np.random.RandomState(0)
    export_model.export(checkpoint, document, export_model.make_placeholder_model.generated_features(random, 50),
                        neither_bias, downbeat_bias)
    bench = build_bench(work, document)
    pairs = evaluate.find_pairs(folder)
    text = evaluate.run_bench(bench, [audio for audio, _ in pairs], ["--threads", str(threads)])
    results = evaluate.evaluate(pairs, evaluate.parse_bench_output(text), 5.0)
    means = evaluate.summary(results)
    with open(cache, "w", encoding="utf-8") as out:
        json.dump({"scoring": SCORING, "checkpoint": os.path.abspath(checkpoint), "checkpoint_mtime": stamp,
                   "folder": os.path.abspath(folder), "mean": means, "files": results}, out, indent=1)
    return means


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("checkpoints", nargs="+")
    parser.add_argument("--data", required=True, help="data set folder")
    parser.add_argument("--split", default="validation")
    parser.add_argument("--work", required=True, help="folder for documents, the build tree and cached results")
    parser.add_argument("--threads", type=int, default=2, help="files analysed at once")
    parser.add_argument("--neither-bias", type=float, action="append",
                        help="try each candidate with this shift of the class-2 output bias (repeatable; "
                             "default 0 only)")
    parser.add_argument("--downbeat-bias", type=float, action="append",
                        help="and with this shift of the class-1 output bias (repeatable; default 0 only)")
    parser.add_argument("--out", help="export the best candidate to this model document")
    parser.add_argument("--test-input", help="feature array for the exported document's test case")
    parser.add_argument("--test-frames", type=int, default=500, help="frames of that test case")
    args = parser.parse_args(argv)
    if args.out and not args.test_input:
        parser.error("--out needs --test-input")
    os.makedirs(args.work, exist_ok=True)
    folder = os.path.join(args.data, args.split)

    scored = []
    for checkpoint in args.checkpoints:
        for shift, downbeat_shift in itertools.product(args.neither_bias or [0.0], args.downbeat_bias or [0.0]):
            try:
                means = measure(checkpoint, folder, args.work, args.threads, shift, downbeat_shift)
            except (OSError, ValueError, RuntimeError, subprocess.CalledProcessError) as error:
                print(f"select_model: {checkpoint}: {error}", file=sys.stderr)
                continue
            name = candidate_name(checkpoint, shift, downbeat_shift)
            scored.append((ranking_score(means), name, checkpoint, shift, downbeat_shift, means))
            scores = "  ".join(f"{label} {evaluate.format_score(means[label]).strip()}"
                               for label in ("F", "CMLt", "AMLt", "DF"))
            print(f"{name:<28} {scores}  tempo {100 * means['tempo_ok']:5.1f}%  "
                  f"bar {100 * means['bar_ok']:5.1f}%  score {ranking_score(means):.3f}", flush=True)
    if not scored:
        return 1
    best = max(scored, key=lambda entry: entry[0])
    print(f"best: {best[1]} ({best[2]}, class-2 bias shift {best[3]:g}, class-1 {best[4]:g}), "
          f"score {best[0]:.3f}")
    if args.out:
        return export_model.main([best[2], args.out, "--test-input", args.test_input,
                                  "--test-frames", str(args.test_frames),
                                  "--neither-bias", str(best[3]), "--downbeat-bias", str(best[4])])
    return 0


if __name__ == "__main__":
    sys.exit(main())

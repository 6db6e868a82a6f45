#!/usr/bin/python3
"""Compare the analysis of the same files at several processor levels.

    analysis_bench --levels best,0 piece.wav > levels.jsonl
    /usr/bin/python3 tools/model/compare_levels.py levels.jsonl [--identical]
        [--window 0.02] [--min-f 0.99] [--tempo-tolerance 0.5]

Reads analysis_bench output (one JSON object per line with "file", "level",
"status", "tempo" and "beats" as [time, beatInBar, beatsInBar] rows). For each
file the lowest level is the reference (the generic level 0 when it was run);
every other level must agree with it:

  beats      F-measure of the beat times within --window seconds of the reference's
  tempo      within --tempo-tolerance bpm
  signature  the same time signature (the largest beats-per-bar, as the application shows it)

With --identical the beats and the tempo must be exactly the reference's. Prints
one line per comparison and exits 1 when any fails (or nothing was compared).
"""

from __future__ import annotations

import argparse
import json
import sys

import numpy as np


def read_records(text: str) -> dict:
    """{file: {level: record}} from bench output."""
    records = {}
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        record = json.loads(line)
        if "file" not in record or "level" not in record:
            raise ValueError(f"line {number} lacks \"file\" or \"level\"")
        records.setdefault(record["file"], {})[int(record["level"])] = record
    return records


def beat_f_measure(reference: np.ndarray, estimate: np.ndarray, window: float) -> float:
    """F-measure of estimated beat times against reference ones: each reference
    beat matches at most one estimate within the window. Both empty: 1."""
    if len(reference) == 0 and len(estimate) == 0:
        return 1.0
    if len(reference) == 0 or len(estimate) == 0:
        return 0.0
    import mir_eval
    matches = mir_eval.util.match_events(reference, estimate, window)
    precision = len(matches) / len(estimate)
    recall = len(matches) / len(reference)
    return 0.0 if precision + recall == 0 else 2 * precision * recall / (precision + recall)


def signature(record: dict):
    rows = record.get("beats") or []
    return max((int(row[2]) for row in rows), default=None)


def compare(reference: dict, other: dict, args) -> list:
    """The reasons other disagrees with reference (empty when it agrees)."""
    if reference.get("status") != "ok" or other.get("status") != "ok":
        return [f"status {reference.get('status')} / {other.get('status')}"]
    problems = []
    if args.identical:
        if other["beats"] != reference["beats"]:
            problems.append("beats differ")
        if other["tempo"] != reference["tempo"]:
            problems.append(f"tempo {other['tempo']} against {reference['tempo']}")
        return problems
    times = np.asarray([row[0] for row in reference["beats"]], dtype=np.float64)
    other_times = np.asarray([row[0] for row in other["beats"]], dtype=np.float64)
    f = beat_f_measure(times, other_times, args.window)
    if f < args.min_f:
        problems.append(f"beat F-measure {f:.4f} below {args.min_f}")
    if reference["tempo"] is None or other["tempo"] is None \
            or abs(other["tempo"] - reference["tempo"]) > args.tempo_tolerance:
        problems.append(f"tempo {other['tempo']} against {reference['tempo']}")
    if signature(other) != signature(reference):
        problems.append(f"time signature {signature(other)} against {signature(reference)}")
    return problems


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench_output", help="analysis_bench output with several levels per file ('-': stdin)")
    parser.add_argument("--identical", action="store_true", help="beats and tempo must be exactly the reference's")
    parser.add_argument("--window", type=float, default=0.02, help="beat matching window in seconds")
    parser.add_argument("--min-f", type=float, default=0.99, help="lowest beat F-measure against the reference")
    parser.add_argument("--tempo-tolerance", type=float, default=0.5, help="largest tempo difference in bpm")
    args = parser.parse_args(argv)

    text = sys.stdin.read() if args.bench_output == "-" else open(args.bench_output, encoding="utf-8").read()
    try:
        records = read_records(text)
    except (ValueError, json.JSONDecodeError) as error:
        print(f"compare_levels: {error}", file=sys.stderr)
        return 1

    compared = failed = 0
    for name, by_level in sorted(records.items()):
        reference_level = min(by_level)
        reference = by_level[reference_level]
        for level in sorted(by_level, reverse=True):
            if level == reference_level:
                continue
            problems = compare(reference, by_level[level], args)
            compared += 1
            failed += bool(problems)
            verdict = "agrees" if not problems else "; ".join(problems)
            print(f"{name}: level {level} against level {reference_level}: {verdict}")
    if compared == 0:
        print("compare_levels: no file was analysed at two levels", file=sys.stderr)
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

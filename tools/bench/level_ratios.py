#!/usr/bin/python3
"""Ratios of the generic slot's time to each variant's from a Google Benchmark run.

    bench_elementwise --benchmark_repetitions=5 --benchmark_format=json > run.json
    /usr/bin/python3 tools/bench/level_ratios.py run.json [--statistic median]

Benchmarks are named <operation>/<n>/<variant>, one of the variants "generic".
Prints, per operation and n, the chosen statistic of each variant's real time
(median by default, or the plain runs' mean without repetitions) and
generic time / variant time: above 1 the variant is faster.
"""

import argparse
import json
import sys
from collections import defaultdict


def times(run: dict, statistic: str) -> dict:
    """{(operation, n): {variant: nanoseconds}}."""
    table = defaultdict(dict)
    plain = defaultdict(list)
    for entry in run["benchmarks"]:
        parts = entry.get("run_name", entry["name"]).split("/")
        if len(parts) != 3:
            continue
        operation, n, variant = parts
        key = (operation, int(n))
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == statistic:
                table[key][variant] = entry["real_time"]
        else:
            plain[key + (variant,)].append(entry["real_time"])
    for (operation, n, variant), values in plain.items():
        table[(operation, n)].setdefault(variant, sum(values) / len(values))
    return table


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("run", help="Google Benchmark JSON output")
    parser.add_argument("--statistic", default="median", help="the aggregate to compare (median, mean)")
    args = parser.parse_args(argv)
    with open(args.run, encoding="utf-8") as source:
        table = times(json.load(source), args.statistic)
    for (operation, n), variants in table.items():
        generic = variants.get("generic")
        if generic is None:
            continue
        cells = [f"generic {generic:10.1f} ns"]
        for variant, time in variants.items():
            if variant != "generic":
                cells.append(f"{variant} {generic / time:5.2f}x")
        print(f"{operation:<14} {n:>8}  " + "  ".join(cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Measure the complete analysis on a folder of annotated audio.

    /usr/bin/python3 tools/model/evaluate.py /work/modeldata/test \\
        [--bench build/release/bench/analysis_bench] [--json results.json]

Runs `analysis_bench` over every audio file of the folder that has an annotation
file beside it (<name>.beats, lines "time position"), reads its output (one JSON
object per file and line: "file", "status", "tempo", and "beats" as
[time, beatInBar, beatsInBar] rows; "status" is "ok" on success) and prints per
file and on average:

  F      beat F-measure (70 ms window)          CMLt, AMLt  continuity measures
  DF     downbeat F-measure (70 ms window)      tempo       estimate within 4 % of the annotated tempo
  bar    bar length (the largest beatsInBar, as the application shows it) equals the annotated one

The means also give the shares of files whose tempo came out at twice or half the
annotated one (within the same 4 %) or at any other wrong tempo ("other" counts
failed analyses too). A second line of means covers the files whose annotated
beats last at least --long-seconds (default 15): on a shorter clip the trimmed
lists hold a handful of beats, and one of them decides the file's scores. Files
named as the data set names them get means per source (Groove recordings with
accompaniment, composed pieces, click tracks), and with --meta (the data set's
meta/ folder) per drum sound: a recorded kit's or the soundfont's own.

Beat metrics come from mir_eval and, following its convention, ignore the first
--trim-seconds (default 5) of both beat lists; estimated beats more than half a
beat after the last annotated one (where the rendered audio only rings on) are
ignored too. A clip whose annotated beats (or downbeats) all lie within the
trimmed seconds has nothing to score them against: its beat metrics (or its
downbeat F-measure) show as "-" and stay out of the means, which say over how
many files they run. --bench-output reads saved bench output instead of running
the program.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
from collections import Counter

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from annotations import annotated_tempo, read_annotations  # noqa: E402

AUDIO_EXTENSIONS = (".wav", ".aiff", ".aif", ".mp3", ".flac", ".ogg", ".wma")
TEMPO_TOLERANCE = 0.04
# Where the tempo of a file lies against the annotated one.
TEMPO_CLASSES = ("ok", "twice", "half", "other")
# Subsets of a data set's files, by the start of their names.
SOURCES = (("groove-", "Groove + accompaniment"), ("gen-", "composed"), ("click-", "click tracks"))
DEFAULT_BENCH = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build",
                                              "release", "bench", "analysis_bench"))


def find_pairs(folder: str) -> list:
    """(audio path, annotation path) for every audio file of the folder, sorted."""
    pairs, unannotated = [], []
    for name in sorted(os.listdir(folder)):
        stem, extension = os.path.splitext(name)
        if extension.lower() not in AUDIO_EXTENSIONS:
            continue
        beats = os.path.join(folder, stem + ".beats")
        if os.path.exists(beats):
            pairs.append((os.path.join(folder, name), beats))
        else:
            unannotated.append(name)
    if unannotated:
        raise ValueError(f"{len(unannotated)} audio files have no .beats file beside them "
                         f"(first: {unannotated[0]})")
    if not pairs:
        raise ValueError(f"no annotated audio files in {folder}")
    return pairs


def parse_bench_output(text: str) -> dict:
    """Bench records keyed by the base name of their "file"."""
    records = {}
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line:
            continue
        try:
            record = json.loads(line)
        except json.JSONDecodeError as error:
            raise ValueError(f"bench output line {number} is not JSON: {error}") from None
        if not isinstance(record, dict) or "file" not in record or "status" not in record:
            raise ValueError(f"bench output line {number} lacks \"file\" or \"status\"")
        records[os.path.basename(record["file"])] = record
    return records


def run_bench(bench: str, files: list, extra_args: list) -> str:
    if not os.access(bench, os.X_OK):
        raise FileNotFoundError(f"no executable analysis_bench at {bench} (build the project, or pass --bench)")
    result = subprocess.run([bench, *extra_args, *files], capture_output=True, text=True)
    # 1: some file's status was not "ok"; its line says which, and it scores zero.
    if result.returncode not in (0, 1):
        raise RuntimeError(f"analysis_bench exited with {result.returncode}: {result.stderr.strip()[-500:]}")
    return result.stdout


def reference_bar_length(positions: np.ndarray) -> int:
    """The most common number of beats per bar in an annotation (ties: the smaller)."""
    lengths = []
    current = 0
    for position in positions:
        if position == 1 and current:
            lengths.append(current)
        current = max(current, int(position)) if position != 1 else 1
    if current:
        lengths.append(current)
    counts = Counter(lengths)
    best = max(counts.values())
    return min(length for length, count in counts.items() if count == best)


def tempo_class(tempo, reference: float) -> str:
    """"ok" within TEMPO_TOLERANCE of the reference, "twice" or "half" within the same
    share of twice or half of it, else (also without a tempo) "other"."""
    if tempo is None or reference <= 0:
        return "other"
    for name, factor in (("ok", 1.0), ("twice", 2.0), ("half", 0.5)):
        if abs(tempo - factor * reference) <= TEMPO_TOLERANCE * factor * reference:
            return name
    return "other"


def score_file(reference_times, reference_positions, record, trim_seconds: float) -> dict:
    """The metrics of one file; a failed analysis scores zero everywhere. The beat
    metrics are None when no annotated beat lies past the trim, DF when no annotated
    downbeat does: there is nothing to score them against."""
    import mir_eval

    reference = mir_eval.beat.trim_beats(reference_times, trim_seconds)
    reference_down = mir_eval.beat.trim_beats(reference_times[reference_positions == 1], trim_seconds)
    result = {"reference_tempo": annotated_tempo(reference_times),
              "reference_bar": reference_bar_length(reference_positions),
              "reference_seconds": float(reference_times[-1]) if len(reference_times) else 0.0}
    if record is None or record.get("status") != "ok":
        beat_score = 0.0 if len(reference) else None
        result.update({"status": "missing" if record is None else str(record.get("status")),
                       "F": beat_score, "CMLt": beat_score, "AMLt": beat_score,
                       "DF": 0.0 if len(reference_down) else None, "tempo": None, "tempo_ok": False,
                       "tempo_class": "other", "bar": None, "bar_ok": False})
        return result
    rows = np.asarray(record.get("beats") or [], dtype=np.float64).reshape(-1, 3)
    # The application shows the largest bar among all beats, those of the ring of the
    # last chord included.
    bar = int(rows[:, 2].max()) if len(rows) else None
    # The rendered audio rings on after the last annotated beat (the final chord and
    # its reverb), where the annotations say nothing; beats found there are left out
    # of the beat scores, as the first seconds are.
    if len(reference_times) > 1:
        end = reference_times[-1] + 0.5 * float(np.median(np.diff(reference_times)))
        rows = rows[rows[:, 0] <= end]
    estimated_times = rows[:, 0]
    estimated_downbeats = rows[rows[:, 1] == 1, 0]
    estimate = mir_eval.beat.trim_beats(estimated_times, trim_seconds)
    estimate_down = mir_eval.beat.trim_beats(estimated_downbeats, trim_seconds)
    if len(reference):
        beat_f = mir_eval.beat.f_measure(reference, estimate)
        _, cmlt, _, amlt = mir_eval.beat.continuity(reference, estimate)
    else:
        beat_f = cmlt = amlt = None
    downbeat_f = mir_eval.beat.f_measure(reference_down, estimate_down) if len(reference_down) else None
    tempo = float(record.get("tempo", 0.0))
    octave = tempo_class(tempo, result["reference_tempo"])
    result.update({"status": "ok", "F": beat_f, "CMLt": cmlt, "AMLt": amlt, "DF": downbeat_f, "tempo": tempo,
                   "tempo_ok": octave == "ok", "tempo_class": octave,
                   "bar": bar, "bar_ok": bar == result["reference_bar"]})
    return result


def evaluate(pairs: list, records: dict, trim_seconds: float) -> list:
    results = []
    for audio, beats in pairs:
        times, positions = read_annotations(beats)
        result = score_file(times, positions, records.get(os.path.basename(audio)), trim_seconds)
        result["file"] = os.path.basename(audio)
        results.append(result)
    return results


def summary(results: list) -> dict:
    count = len(results)
    means = {}
    for name in ("F", "CMLt", "AMLt", "DF"):
        scores = [r[name] for r in results if r[name] is not None]
        means[name] = float(np.mean(scores)) if scores else None
    means["beat_files"] = sum(r["F"] is not None for r in results)
    means["downbeat_files"] = sum(r["DF"] is not None for r in results)
    means["tempo_ok"] = sum(r["tempo_ok"] for r in results) / count
    for name in TEMPO_CLASSES[1:]:
        means[f"tempo_{name}"] = sum(r["tempo_class"] == name for r in results) / count
    means["bar_ok"] = sum(r["bar_ok"] for r in results) / count
    three_four = [r for r in results if r["reference_bar"] in (3, 4)]
    means["bar_ok_3_4"] = sum(r["bar_ok"] for r in three_four) / len(three_four) if three_four else None
    means["failed"] = sum(r["status"] != "ok" for r in results)
    means["files"] = count
    return means


def subsets(results: list) -> dict:
    """Label -> the results of one source (by file name) or drum sound (by the
    "drum_kit" a result carries), for those present; empty when all files fall in
    one group."""
    groups = {}
    for prefix, label in SOURCES:
        chosen = [r for r in results if r["file"].startswith(prefix)]
        if chosen:
            groups[label] = chosen
    if len(groups) == 1 and len(next(iter(groups.values()))) == len(results):
        groups = {}
    kits = {r["drum_kit"] for r in results if "drum_kit" in r}
    for kit in sorted(k for k in kits if k):
        groups[f"drums from kit {kit}"] = [r for r in results if r.get("drum_kit") == kit]
    if "" in kits:
        groups["drums from the soundfont (or none)"] = [r for r in results if r.get("drum_kit") == ""]
    return groups


def summaries(results: list, long_seconds: float) -> dict:
    """The means of all files; under "long" those of the files whose annotated beats
    run for at least long_seconds (None when there are none: on a short clip the
    trimmed beat lists hold only a few beats); under "subsets" those of each subset."""
    means = summary(results)
    long = [r for r in results if r["reference_seconds"] >= long_seconds]
    means["long"] = summary(long) if long else None
    means["long_seconds"] = long_seconds
    means["subsets"] = {label: summary(chosen) for label, chosen in subsets(results).items()}
    return means


def add_drum_kits(results: list, meta_folder: str) -> None:
    """Give every result the name of the recorded kit that played its drums ("" for
    none), from <meta_folder>/<name>.json as make_dataset.py writes it."""
    for result in results:
        path = os.path.join(meta_folder, os.path.splitext(result["file"])[0] + ".json")
        if not os.path.exists(path):
            raise FileNotFoundError(f"no meta file {path}")
        with open(path, encoding="utf-8") as source:
            result["drum_kit"] = (json.load(source).get("drum_kit") or {}).get("name", "")


def format_score(value) -> str:
    return "    -" if value is None else f"{value:5.3f}"


def format_scores(record: dict) -> str:
    return " ".join(format_score(record[name]) for name in ("F", "CMLt", "AMLt", "DF"))


def format_mean(label: str, width: int, means: dict) -> str:
    line = f"{label:<{width}}  {format_scores(means)}  {100 * means['tempo_ok']:14.1f}%  {100 * means['bar_ok']:4.1f}%"
    line += (f"  tempo twice {100 * means['tempo_twice']:.1f}%, half {100 * means['tempo_half']:.1f}%, "
             f"other {100 * means['tempo_other']:.1f}%")
    if means["beat_files"] != means["files"] or means["downbeat_files"] != means["files"]:
        line += f"  (F, CMLt, AMLt over {means['beat_files']} files, DF over {means['downbeat_files']})"
    return line


def format_table(results: list, means: dict) -> str:
    width = max(24, max(len(r["file"]) for r in results))
    header = f"{'file':<{width}}  {'F':>5} {'CMLt':>5} {'AMLt':>5} {'DF':>5}  {'tempo ref/est':>15}  {'bar':>5}"
    lines = [header, "-" * len(header)]
    for r in results:
        if r["status"] != "ok":
            lines.append(f"{r['file']:<{width}}  analysis failed: {r['status']}")
            continue
        mark = {"ok": " ", "twice": "x2", "half": "/2", "other": "!"}[r["tempo_class"]]
        tempo = f"{r['reference_tempo']:.1f}/{r['tempo']:.1f}{mark}"
        bar = f"{r['reference_bar']}/{r['bar']}{' ' if r['bar_ok'] else '!'}"
        lines.append(f"{r['file']:<{width}}  {format_scores(r)}  {tempo:>15}  {bar:>5}")
    lines.append("-" * len(header))
    lines.append(format_mean(f"mean of {means['files']} files", width, means))
    if means["bar_ok_3_4"] is not None:
        lines.append(f"bar length correct where the annotation has 3 or 4 beats: {100 * means['bar_ok_3_4']:.1f}%")
    long = means.get("long")
    if long is not None:
        lines.append(format_mean(f"mean of {long['files']} files of {means['long_seconds']:g} s or more", width, long))
        if long["bar_ok_3_4"] is not None:
            lines.append(f"  of these, bar length correct where the annotation has 3 or 4 beats: "
                         f"{100 * long['bar_ok_3_4']:.1f}%")
    for label, subset in means["subsets"].items():
        lines.append(format_mean(f"mean of {subset['files']} files: {label}", width, subset))
    if means["failed"]:
        lines.append(f"{means['failed']} files failed (scored 0)")
    return "\n".join(lines)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="folder of audio files with <name>.beats beside them")
    parser.add_argument("--bench", default=DEFAULT_BENCH, help="the analysis_bench program")
    parser.add_argument("--bench-arg", action="append", default=[], help="extra argument for the bench (repeatable)")
    parser.add_argument("--bench-output", help="read this saved bench output instead of running the bench")
    parser.add_argument("--trim-seconds", type=float, default=5.0, help="beats before this time are ignored")
    parser.add_argument("--long-seconds", type=float, default=15.0,
                        help="also give the means of the files whose annotated beats last at least this long")
    parser.add_argument("--json", help="also write the per-file results and means to this file")
    parser.add_argument("--meta", help="the data set's meta/ folder: means per drum sound (recorded kit or not)")
    parser.add_argument("--min-f", type=float, help="exit with status 1 when the mean beat F-measure is lower")
    args = parser.parse_args(argv)
    try:
        pairs = find_pairs(args.folder)
        if args.bench_output:
            with open(args.bench_output, encoding="utf-8") as source:
                text = source.read()
        else:
            text = run_bench(args.bench, [audio for audio, _ in pairs], args.bench_arg)
        results = evaluate(pairs, parse_bench_output(text), args.trim_seconds)
        if args.meta:
            add_drum_kits(results, args.meta)
    except (ValueError, FileNotFoundError, RuntimeError) as error:
        print(f"evaluate: {error}", file=sys.stderr)
        return 1
    means = summaries(results, args.long_seconds)
    print(format_table(results, means))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"files": results, "mean": means}, out, indent=1)
    if args.min_f is not None and not (means["F"] is not None and means["F"] >= args.min_f):
        print(f"evaluate: mean beat F-measure {format_score(means['F']).strip()} is below {args.min_f}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

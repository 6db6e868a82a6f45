#!/usr/bin/python3
"""Music padded with silence as real files come, and what the analysis makes of it.

    /usr/bin/python3 tools/model/silence_evidence.py padded --out DIR music.wav...
    build/release/bench/analysis_bench --threads 3 DIR/*/*.wav > padded.jsonl
    build/release/bench/analysis_bench --threads 3 music.wav... > music.jsonl
    /usr/bin/python3 tools/model/silence_evidence.py compare --layout DIR/layout.json \\
        --music music.jsonl --padded padded.jsonl
    /usr/bin/python3 tools/model/silence_evidence.py rests music.wav...

`padded` writes, for every music file, 16-bit copies at its rate into DIR/<variant>/:
lead-S, tail-S and both-S (S seconds of digital silence before, after, or both;
S = 0.5, 2, 10, 30, 60), hiss-30 (30 s of white noise at -90 dBFS, rounded to 16
bits, before the music) and fade (the last 10 s faded out linearly, then 10 s of
silence); and for every pair of neighbouring files gap-S (the first piece, S
seconds of silence, the second piece; S = 1, 3, 10, 30) and hidden-60 (the first
piece, 60 s of silence, the second piece: a hidden track). DIR/layout.json
records where each piece lies in each copy.

`compare` reads analysis_bench output of the music files as they are and of the
copies, and prints per variant: the copies with beats, the beats that lie inside
the added silence, and the pieces that keep their own beats (every beat of the
piece alone found again within one frame, shifted by where the piece lies, none
more; also counting only the beats of the piece alone that lie where the copy
sounds, as a fade ends them; and the tempo within 1 %). A piece counts only where
it has beats alone.
With --before it also compares the music files' beats with those of an earlier
build: identical, or identical but for beats that lay outside the sounding parts
the new build found.

`rests` prints how long the silences inside music files last: for every file its
longest run of frames below the silence level between its first and its last
sounding frame, from the features dump_features computes.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
from collections import defaultdict

import numpy as np

PAD_SECONDS = (0.5, 2, 10, 30, 60)
GAP_SECONDS = (1, 3, 10, 30)
FRAME = 0.010000001
# The analysis's silence level and how a frame's level is measured (LevelScaledFeatures).
SILENCE_LEVEL = 212.9 / 3162.2776601683795
BANDS_2048 = slice(44, 44 + 46)
VALUES_PER_FRAME = 320


def read(path: str) -> tuple:
    import soundfile

    audio, rate = soundfile.read(path, dtype="float64", always_2d=True)
    return audio, rate


def silence(seconds: float, rate: int, channels: int) -> np.ndarray:
    return np.zeros((int(round(seconds * rate)), channels))


def hiss(seconds: float, rate: int, channels: int, rng: np.random.Generator) -> np.ndarray:
    """White noise peaking at -90 dBFS: one step of 16 bits, mostly 0 once rounded."""
    noise = rng.uniform(-1.0, 1.0, size=(int(seconds * rate), channels))
    return noise * 10 ** (-90 / 20)


def write_padded(out: str, files: list, seed: int = 7) -> int:
    import soundfile

    layout = {}
    rng = np.random.default_rng(seed)

    def write(variant: str, name: str, rate: int, pieces: list) -> None:
        """pieces: (audio, source file or None for added silence or noise)."""
        os.makedirs(os.path.join(out, variant), exist_ok=True)
        path = os.path.join(out, variant, name)
        segments, position = [], 0
        for audio, source in pieces:
            if source is not None:
                segments.append({"file": source, "start": position / rate, "seconds": len(audio) / rate})
            position += len(audio)
        clipped = np.clip(np.concatenate([audio for audio, _ in pieces]), -1.0, 32767 / 32768)
        soundfile.write(path, clipped, rate, subtype="PCM_16")
        layout[os.path.abspath(path)] = {"variant": variant, "seconds": position / rate, "pieces": segments}

    audios = []
    for path in files:
        audio, rate = read(path)
        audios.append((audio, rate, os.path.abspath(path)))

    for index, (audio, rate, source) in enumerate(audios):
        name, channels = os.path.basename(source), audio.shape[1]
        for seconds in PAD_SECONDS:
            pad = silence(seconds, rate, channels)
            write(f"lead-{seconds}", name, rate, [(pad, None), (audio, source)])
            write(f"tail-{seconds}", name, rate, [(audio, source), (pad, None)])
            write(f"both-{seconds}", name, rate, [(pad, None), (audio, source), (pad, None)])
        write("hiss-30", name, rate, [(hiss(30, rate, channels, rng), None), (audio, source)])
        fade = min(len(audio), 10 * rate)
        faded = audio.copy()
        faded[len(audio) - fade:] *= np.linspace(1.0, 0.0, fade)[:, None]
        write("fade", name, rate, [(faded, source), (silence(10, rate, channels), None)])

        # The next file of the same rate and channels follows this one.
        following = [(a, s) for a, r, s in audios[index + 1:] + audios[:index] if r == rate and a.shape[1] == channels]
        if not following:
            continue
        second, second_source = following[0]
        pair = f"{os.path.splitext(name)[0]}+{os.path.basename(second_source)}"
        for seconds in GAP_SECONDS:
            gap = silence(seconds, rate, channels)
            write(f"gap-{seconds}", pair, rate, [(audio, source), (gap, None), (second, second_source)])
        write("hidden-60", pair, rate, [(audio, source), (silence(60, rate, channels), None), (second, second_source)])

    with open(os.path.join(out, "layout.json"), "w", encoding="utf-8") as target:
        json.dump(layout, target, indent=0)
    return len(layout)


def read_bench(paths: list) -> dict:
    records = {}
    for path in paths:
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                if line.strip():
                    record = json.loads(line)
                    records[os.path.abspath(record["file"])] = record
    return records


def beat_times(record: dict) -> np.ndarray:
    return np.array([beat[0] for beat in record["beats"]], dtype=float)


def same_beats(own: np.ndarray, found: np.ndarray) -> bool:
    """Every beat found again within one frame, and no more."""
    if len(own) != len(found):
        return False
    return bool(np.all(np.abs(own - found) <= 1.01 * FRAME))


def tempo_of(times: np.ndarray) -> float:
    return 60.0 * (len(times) - 1) / (times[-1] - times[0]) if len(times) > 1 else 0.0


def scores(piece_file: str, rows: np.ndarray) -> tuple:
    """Beat F and downbeat F of beats (time, beat in bar, beats in bar) against the piece's
    annotations (<name>.beats beside it), as evaluate.py scores them; None without them."""
    import evaluate
    from annotations import read_annotations

    annotations = os.path.splitext(piece_file)[0] + ".beats"
    if not os.path.exists(annotations):
        return None, None
    times, positions = read_annotations(annotations)
    record = {"status": "ok", "beats": rows.tolist(), "tempo": tempo_of(rows[:, 0]) if len(rows) else 0.0}
    result = evaluate.score_file(times, positions, record, 5.0)
    return result["F"], result["DF"]


def compare(layout: dict, music: dict, padded: dict) -> None:
    table = defaultdict(lambda: defaultdict(int))
    accuracy = defaultdict(lambda: defaultdict(list))
    for path, record in sorted(padded.items()):
        copy = layout.get(path)
        if copy is None:
            continue
        row = table[copy["variant"]]
        row["copies"] += 1
        times = beat_times(record)
        row["with beats"] += bool(len(times))
        inside = np.zeros(len(times), dtype=bool)
        for piece in copy["pieces"]:
            inside |= (times >= piece["start"] - FRAME) & (times <= piece["start"] + piece["seconds"] + FRAME)
        in_silence = int(np.sum(~inside))
        row["beats in silence"] += in_silence
        row["copies with beats in silence"] += in_silence > 0
        for piece in copy["pieces"]:
            alone = music.get(piece["file"])
            if alone is None or not alone["beats"]:
                continue
            row["pieces"] += 1
            start, end = piece["start"], piece["start"] + piece["seconds"]
            own = beat_times(alone)
            found = times[(times >= start - FRAME) & (times <= end + FRAME)] - start
            kept = same_beats(own, found)
            row["kept beats"] += kept
            # Where a fade takes the music below the silence level, its beats end with the sound.
            sounding = np.zeros(len(own), dtype=bool)
            for part in record.get("parts") or []:
                first, last = part["sounding"][0] * FRAME - start, (part["sounding"][1] - 1) * FRAME - start
                sounding |= (own >= first - FRAME / 2) & (own <= last + FRAME / 2)
            row["kept where sounding"] += same_beats(own[sounding], found)
            rows = np.array([beat for beat in record["beats"] if start - FRAME <= beat[0] <= end + FRAME],
                            dtype=float).reshape(-1, 3)
            rows[:, 0] -= start
            own_f, own_df = scores(piece["file"], np.array(alone["beats"], dtype=float).reshape(-1, 3))
            copy_f, copy_df = scores(piece["file"], rows)
            if own_f is not None:
                accuracy[copy["variant"]]["F"].append((own_f, copy_f))
            if own_df is not None:
                accuracy[copy["variant"]]["DF"].append((own_df, copy_df))
            tempo = tempo_of(found)
            row["kept tempo"] += bool(tempo) and abs(tempo / tempo_of(own) - 1) <= 0.01
            row["no beats"] += not len(found)

    columns = ("copies", "with beats", "beats in silence", "copies with beats in silence", "pieces",
               "kept beats", "kept where sounding", "kept tempo", "no beats")
    print("| variant | " + " | ".join(columns) + " |")
    print("|---" * (len(columns) + 1) + "|")

    def order(variant: str) -> tuple:
        kind, _, amount = variant.partition("-")
        return kind, float(amount) if amount else 0.0

    for variant in sorted(table, key=order):
        print(f"| {variant} | " + " | ".join(str(table[variant][c]) for c in columns) + " |")
    if accuracy:
        print()
        print("| variant | pieces scored | F alone | F in the copy | DF alone | DF in the copy |")
        print("|---|---|---|---|---|---|")
        for variant in sorted(accuracy, key=order):
            f, df = np.array(accuracy[variant]["F"]), np.array(accuracy[variant]["DF"])
            print(f"| {variant} | {len(f)} | {f[:, 0].mean():.3f} | {f[:, 1].mean():.3f} | "
                  f"{df[:, 0].mean():.3f} | {df[:, 1].mean():.3f} |")


def compare_builds(music: dict, before: dict) -> None:
    """The music files' beats against an earlier build's."""
    identical = outside_only = differ = outside_beats = 0
    differing = []
    for path, record in sorted(music.items()):
        earlier = before.get(path)
        if earlier is None:
            continue
        now, then = beat_times(record), beat_times(earlier)
        if len(now) == len(then) and np.array_equal(now, then):
            identical += 1
            continue
        parts = record.get("parts") or []
        if parts:
            first = parts[0]["sounding"][0] * FRAME
            last = (parts[-1]["sounding"][1] - 1) * FRAME
            kept = then[(then >= first - FRAME / 2) & (then <= last + FRAME / 2)]
        else:
            kept = then[:0]
        if len(kept) == len(now) and np.array_equal(kept, now):
            outside_only += 1
            outside_beats += len(then) - len(kept)
        else:
            differ += 1
            differing.append(os.path.basename(path))
    print(f"music against the earlier build: {identical} identical, {outside_only} identical but for "
          f"{outside_beats} beats outside the sounding parts, {differ} differ")
    for name in differing:
        print(f"  differs: {name}")


def longest_rests(files: list, dump: str) -> None:
    """Per file: its length and its longest silent run inside the sounding span, in seconds."""
    rests = []
    for path in files:
        audio, rate = read(path)
        samples = audio.astype(np.float32).tobytes()
        result = subprocess.run([dump, str(rate), str(audio.shape[1])], input=samples, capture_output=True, check=True)
        frames = np.frombuffer(result.stdout, dtype=np.float32).reshape(-1, VALUES_PER_FRAME)
        levels = np.sum(np.maximum(10.0 ** frames[:, BANDS_2048].astype(np.float64) - 1.0, 0.0), axis=1)
        sounding = np.flatnonzero(levels >= SILENCE_LEVEL)
        if len(sounding) == 0:
            print(f"{os.path.basename(path)}: silence")
            continue
        gaps = np.diff(sounding) - 1
        longest = int(gaps.max()) if len(gaps) else 0
        lead, tail = sounding[0], len(levels) - 1 - sounding[-1]
        rests.append(longest)
        print(f"{os.path.basename(path)}: {len(levels) * FRAME:.1f} s, lead {lead * FRAME:.2f} s, "
              f"tail {tail * FRAME:.2f} s, longest rest {longest * FRAME:.2f} s")
    if rests:
        rests = np.array(rests) * FRAME
        print(f"longest rests over {len(rests)} files: median {np.median(rests):.2f} s, 99th percentile "
              f"{np.percentile(rests, 99):.2f} s, longest {rests.max():.2f} s; "
              + ", ".join(f"over {s} s: {int(np.sum(rests > s))}" for s in (1, 2, 3, 4, 6, 8)))


def main(argv=None) -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    padded = commands.add_parser("padded", help="write the music with silence before, after, between")
    padded.add_argument("--out", required=True)
    padded.add_argument("files", nargs="+")
    comparing = commands.add_parser("compare", help="what the analysis made of the padded copies")
    comparing.add_argument("--layout", required=True)
    comparing.add_argument("--music", nargs="+", required=True, help="analysis_bench output of the music as it is")
    comparing.add_argument("--padded", nargs="+", default=[], help="analysis_bench output of the copies")
    comparing.add_argument("--before", nargs="+", default=[], help="an earlier build's output of the music")
    rests = commands.add_parser("rests", help="the longest silence inside each music file")
    rests.add_argument("--dump", default=os.path.join(here, "..", "..", "build", "release", "tools", "dump_features"))
    rests.add_argument("files", nargs="+")
    args = parser.parse_args(argv)

    if args.command == "padded":
        print(f"{write_padded(args.out, args.files)} files in {args.out}")
    elif args.command == "rests":
        longest_rests(args.files, args.dump)
    else:
        with open(args.layout, encoding="utf-8") as source:
            layout = json.load(source)
        music = read_bench(args.music)
        if args.padded:
            compare(layout, music, read_bench(args.padded))
        if args.before:
            compare_builds(music, read_bench(args.before))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Music padded with silence as real files come, and what the analysis makes of it.

    /usr/bin/python3 tools/model/silence_evidence.py padded --out DIR music.wav...
    build/release/bench/analysis_bench --threads 3 DIR/*/*.wav > padded.jsonl
    build/release/bench/analysis_bench --threads 3 music.wav... > music.jsonl
    /usr/bin/python3 tools/model/silence_evidence.py compare --layout DIR/layout.json \\
        --music music.jsonl --padded padded.jsonl
    /usr/bin/python3 tools/model/silence_evidence.py floors --out DIR music.wav...
    /usr/bin/python3 tools/model/silence_evidence.py passages --out DIR music.wav...
    /usr/bin/python3 tools/model/silence_evidence.py cuts --out DIR music.wav...
    /usr/bin/python3 tools/model/silence_evidence.py hour --out FILE music.wav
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
sounds, as a fade ends them; and the tempo within 1 %), the pieces whose beats are
like their own (beat F-measure at least 0.9 against them, tempo within 4 %), and
the copies in which every piece's beats are like its own with none in the silence
("clean"). A piece counts
only where it has beats alone. With --padded-before (an earlier build's output of
the same copies) every figure reads "before -> now", and a last column counts the
copies whose beats are identical in both builds. --grid prints chosen columns again
as a grid of the floors' layouts and kinds against their levels.
With --before it also compares the music files' beats with those of an earlier
build: identical, or identical but for beats that lay outside the sounding parts
the new build found.

`floors` writes, for music files, 16-bit copies with a floor of noise or hum (as
analog transfers, home and live recordings come) into DIR/<variant>/: the floor
alone for 10 s before the music and 20 s after it, and under it (around-KIND-DB);
the floor under the music only (under-KIND-DB); and for every pair of neighbouring
files the first piece, 10 s of the floor, the second piece, the floor under and
around them as before (pair-KIND-DB). KIND is white, pink, brown (both without
their content below 20 Hz), tape (white noise rolled off above 5 kHz), hum50 and
hum60 (mains hum with eight harmonics, the odd ones stronger); DB says how far the
floor's RMS level lies below the music's (--below, default 40 50 60 70; none with
--below and nothing after it), atDB how far it lies below full scale (--rms-dbfs). Every
--every'th file of the list is taken (default 6). DIR/layout.json records where
each piece lies in each copy, as `padded` does, and `compare` reads it the same way:
its "beats in silence" are then the beats in the floor alone.

`passages` writes, for every music file, the copies whose quiet music must keep its
beats: quiet-30 to quiet-50 (the middle third 30, 35, 40, 45 or 50 dB down);
quiet-40-floor (the same 40 dB down, over a white floor 60 dB below the music that
also lies 10 s before it and 20 s after it); intro-40 (10 s of digital silence,
then the piece with its first third 40 dB down) and intro-40-floor (the same with
the white floor); fade-floor (the white floor for 10 s, the piece with its last
10 s faded out linearly over the floor, and 20 s of the floor after it).

`cuts` writes, for every music file, dropout-5 (5 s from the middle of the music replaced
by digital silence), fragments-2 (the music in 2-s fragments, each followed by 5 s of
silence) and float-30 (the file 30 dB down as 32-bit float samples).

`hour` writes, for one music file, a 16-bit file of an hour of white hiss at -73 dBFS
RMS (peaks near -60 dBFS) with the music after it, the hiss going on under it: the
cost of a long floor (analysis_bench).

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


FLOOR_KINDS = ("white", "pink", "brown", "tape", "hum50", "hum60")
FLOOR_BELOW_DB = (40, 50, 60, 70)


def floor(kind: str, length: int, rate: int, channels: int, rng: np.random.Generator) -> np.ndarray:
    """A floor of unit RMS level: noise of a colour, tape-like hiss, or mains hum."""
    import scipy.fft

    if kind.startswith("hum"):
        # Mains hum: the fundamental and seven harmonics, the odd ones stronger, the same
        # in every channel.
        fundamental = float(kind[3:])
        t = np.arange(length) / rate
        hum = sum((1.0 if k % 2 else 0.5) / k * np.sin(2 * np.pi * fundamental * k * t + rng.uniform(0, 2 * np.pi))
                  for k in range(1, 9))
        channel = hum / np.sqrt(np.mean(hum ** 2))
        return np.repeat(channel[:, None], channels, axis=1)

    def one_channel() -> np.ndarray:
        if kind == "white":
            return rng.standard_normal(length)
        # Shaped over a length that the FFT takes quickly, then cut.
        padded = scipy.fft.next_fast_len(length, real=True)
        spectrum = np.fft.rfft(rng.standard_normal(padded))
        frequency = np.fft.rfftfreq(padded, 1.0 / rate)
        if kind == "tape":
            spectrum /= np.sqrt(1.0 + (frequency / 5000.0) ** 4)
        else:
            spectrum /= np.maximum(frequency, 1.0) ** (0.5 if kind == "pink" else 1.0)
            spectrum[frequency < 20.0] = 0.0
        shaped = np.fft.irfft(spectrum, padded)[:length]
        return shaped / np.sqrt(np.mean(shaped ** 2))

    return np.stack([one_channel() for _ in range(channels)], axis=1)


def faded_out(audio: np.ndarray, rate: int) -> np.ndarray:
    """The audio with its last 10 s faded out linearly."""
    fade = min(len(audio), 10 * rate)
    faded = audio.copy()
    faded[len(audio) - fade:] *= np.linspace(1.0, 0.0, fade)[:, None]
    return faded


def rms(audio: np.ndarray) -> float:
    return float(np.sqrt(np.mean(audio ** 2))) if audio.size else 0.0


class CopyWriter:
    """Writes 16-bit copies made of pieces of music and added sound, and their layout."""

    def __init__(self, out: str):
        self.out = out
        self.layout = {}

    def write(self, variant: str, name: str, rate: int, pieces: list, under: np.ndarray | None = None) -> None:
        """pieces: (audio, source file or None for added silence or noise); under: a sound as
        long as all of them, added under them."""
        import soundfile

        os.makedirs(os.path.join(self.out, variant), exist_ok=True)
        path = os.path.join(self.out, variant, name)
        segments, position = [], 0
        for audio, source in pieces:
            if source is not None:
                segments.append({"file": source, "start": position / rate, "seconds": len(audio) / rate})
            position += len(audio)
        mixed = np.concatenate([audio for audio, _ in pieces])
        if under is not None:
            mixed = mixed + under
        soundfile.write(path, np.clip(mixed, -1.0, 32767 / 32768), rate, subtype="PCM_16")
        self.layout[os.path.abspath(path)] = {"variant": variant, "seconds": position / rate, "pieces": segments}

    def finish(self) -> int:
        with open(os.path.join(self.out, "layout.json"), "w", encoding="utf-8") as target:
            json.dump(self.layout, target, indent=0)
        return len(self.layout)


def read_all(files: list) -> list:
    """(audio, rate, absolute path) of every file."""
    audios = []
    for path in files:
        audio, rate = read(path)
        audios.append((audio, rate, os.path.abspath(path)))
    return audios


def following(audios: list, index: int) -> tuple | None:
    """The next file of the same rate and channels after the index'th (wrapping round)."""
    _, rate, _ = audios[index]
    channels = audios[index][0].shape[1]
    later = [(a, s) for a, r, s in audios[index + 1:] + audios[:index] if r == rate and a.shape[1] == channels]
    return later[0] if later else None


def write_floors(out: str, files: list, kinds=FLOOR_KINDS, below=FLOOR_BELOW_DB, every: int = 6, seed: int = 9,
                 rms_dbfs=()) -> int:
    writer = CopyWriter(out)
    rng = np.random.default_rng(seed)
    audios = read_all(files)
    for index in range(0, len(audios), every):
        audio, rate, source = audios[index]
        name, channels = os.path.basename(source), audio.shape[1]
        level = rms(audio)
        pair = following(audios, index)
        # (the floor's RMS level, the last word of the variant's name)
        levels = [(level * 10 ** (-decibels / 20), str(decibels)) for decibels in below]
        levels += [(10 ** (-decibels / 20), f"at{decibels}") for decibels in rms_dbfs]
        for kind in kinds:
            for scale, decibels in levels:
                lead, tail = silence(10, rate, channels), silence(20, rate, channels)
                pieces = [(lead, None), (audio, source), (tail, None)]
                length = sum(len(a) for a, _ in pieces)
                writer.write(f"around-{kind}-{decibels}", name, rate, pieces, floor(kind, length, rate, channels, rng) * scale)
                writer.write(f"under-{kind}-{decibels}", name, rate, [(audio, source)],
                             floor(kind, len(audio), rate, channels, rng) * scale)
                if pair is None:
                    continue
                second, second_source = pair
                pieces = [(lead, None), (audio, source), (silence(10, rate, channels), None), (second, second_source),
                          (tail, None)]
                length = sum(len(a) for a, _ in pieces)
                writer.write(f"pair-{kind}-{decibels}", f"{os.path.splitext(name)[0]}+{os.path.basename(second_source)}",
                             rate, pieces, floor(kind, length, rate, channels, rng) * scale)
    return writer.finish()


def write_passages(out: str, files: list, seed: int = 10) -> int:
    writer = CopyWriter(out)
    rng = np.random.default_rng(seed)
    for audio, rate, source in read_all(files):
        name, channels = os.path.basename(source), audio.shape[1]
        third = len(audio) // 3
        for decibels in (30, 35, 40, 45, 50):
            quiet = audio.copy()
            quiet[third:2 * third] *= 10 ** (-decibels / 20)
            writer.write(f"quiet-{decibels}", name, rate, [(quiet, source)])
        scale = rms(audio) * 10 ** (-60 / 20)
        lead, tail = silence(10, rate, channels), silence(20, rate, channels)

        def with_floor(music: np.ndarray) -> tuple:
            pieces = [(lead, None), (music, source), (tail, None)]
            length = sum(len(a) for a, _ in pieces)
            return pieces, floor("white", length, rate, channels, rng) * scale

        quiet = audio.copy()
        quiet[third:2 * third] *= 10 ** (-40 / 20)
        writer.write("quiet-40-floor", name, rate, *with_floor(quiet))
        intro = audio.copy()
        intro[:third] *= 10 ** (-40 / 20)
        writer.write("intro-40", name, rate, [(lead, None), (intro, source)])
        writer.write("intro-40-floor", name, rate, *with_floor(intro))
        writer.write("fade-floor", name, rate, *with_floor(faded_out(audio, rate)))
    return writer.finish()


def write_cuts(out: str, files: list) -> int:
    import soundfile

    writer = CopyWriter(out)
    for audio, rate, source in read_all(files):
        name, channels = os.path.basename(source), audio.shape[1]
        middle = len(audio) // 2
        dropout = audio.copy()
        dropout[middle - int(2.5 * rate):middle + int(2.5 * rate)] = 0.0
        writer.write("dropout-5", name, rate, [(dropout, source)])
        pieces = []
        for start in range(0, len(audio) - 2 * rate + 1, 2 * rate):
            pieces += [(audio[start:start + 2 * rate], None), (silence(5, rate, channels), None)]
        if pieces:
            writer.write("fragments-2", name, rate, pieces)
        os.makedirs(os.path.join(out, "float-30"), exist_ok=True)
        path = os.path.join(out, "float-30", name)
        soundfile.write(path, audio * 10 ** (-30 / 20), rate, subtype="FLOAT")
        writer.layout[os.path.abspath(path)] = {"variant": "float-30", "seconds": len(audio) / rate,
                                                "pieces": [{"file": source, "start": 0.0, "seconds": len(audio) / rate}]}
    return writer.finish()


def write_hour(out: str, music_file: str, seed: int = 11) -> None:
    import soundfile

    audio, rate = read(music_file)
    rng = np.random.default_rng(seed)
    level = 10 ** (-73 / 20)
    with soundfile.SoundFile(out, "w", rate, audio.shape[1], subtype="PCM_16") as target:
        for _ in range(60):
            target.write(rng.standard_normal((60 * rate, audio.shape[1])) * level)
        hissed = audio + rng.standard_normal(audio.shape) * level
        target.write(np.clip(hissed, -1.0, 32767 / 32768))


def write_padded(out: str, files: list, seed: int = 7) -> int:
    writer = CopyWriter(out)
    write = writer.write
    rng = np.random.default_rng(seed)
    audios = read_all(files)

    for index, (audio, rate, source) in enumerate(audios):
        name, channels = os.path.basename(source), audio.shape[1]
        for seconds in PAD_SECONDS:
            pad = silence(seconds, rate, channels)
            write(f"lead-{seconds}", name, rate, [(pad, None), (audio, source)])
            write(f"tail-{seconds}", name, rate, [(audio, source), (pad, None)])
            write(f"both-{seconds}", name, rate, [(pad, None), (audio, source), (pad, None)])
        write("hiss-30", name, rate, [(hiss(30, rate, channels, rng), None), (audio, source)])
        write("fade", name, rate, [(faded_out(audio, rate), source), (silence(10, rate, channels), None)])

        # The next file of the same rate and channels follows this one.
        pair = following(audios, index)
        if pair is None:
            continue
        second, second_source = pair
        pair_name = f"{os.path.splitext(name)[0]}+{os.path.basename(second_source)}"
        for seconds in GAP_SECONDS:
            gap = silence(seconds, rate, channels)
            write(f"gap-{seconds}", pair_name, rate, [(audio, source), (gap, None), (second, second_source)])
        write("hidden-60", pair_name, rate, [(audio, source), (silence(60, rate, channels), None), (second, second_source)])
    return writer.finish()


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


def like_own(own: np.ndarray, found: np.ndarray) -> bool:
    """The beats found are like the piece's own: a beat F-measure of at least 0.9 against
    them (70 ms) and a tempo within 4 %."""
    import mir_eval

    if len(own) < 2 or len(found) < 2:
        return False
    return bool(mir_eval.beat.f_measure(own, found) >= 0.9 and abs(tempo_of(found) / tempo_of(own) - 1) <= 0.04)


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


def tabulate(layout: dict, music: dict, padded: dict) -> tuple:
    """Per variant the counts of compare's table, and the (alone, in the copy) F and DF pairs."""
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
        clean = in_silence == 0
        for piece in copy["pieces"]:
            alone = music.get(piece["file"])
            if alone is None or not alone["beats"]:
                clean = False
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
            like = like_own(own, found)
            row["like own"] += like
            clean = clean and like
        row["clean"] += clean
    return table, accuracy


def variant_order(variant: str) -> tuple:
    """Variants by their words, and by the numbers among them as numbers."""
    words = variant.split("-")
    return tuple((0, float(word), "") if word.replace(".", "", 1).isdigit() else (1, 0.0, word) for word in words)


def print_grid(table: dict, earlier: dict | None, column: str) -> None:
    """One column of compare's table for variants named LAYOUT-KIND-DB: a row per layout and
    kind, a column per DB."""
    rows, levels = defaultdict(dict), set()
    for variant in table:
        words = variant.split("-")
        if len(words) != 3 or not words[2].isdigit():
            continue
        now = table[variant][column]
        cell = str(now) if earlier is None else f"{earlier[variant][column]} -> {now}"
        rows[f"{words[0]}, {words[1]}"][int(words[2])] = cell
        levels.add(int(words[2]))
    if not rows:
        return
    levels = sorted(levels)
    print(f"\n{column} (copies of {next(iter(table.values()))['copies']} each):\n")
    print("| floor | " + " | ".join(f"{level} dB below" for level in levels) + " |")
    print("|---" * (len(levels) + 1) + "|")
    for row in sorted(rows):
        print(f"| {row} | " + " | ".join(rows[row].get(level, "") for level in levels) + " |")


def compare(layout: dict, music: dict, padded: dict, before: dict | None = None, grids=()) -> None:
    table, accuracy = tabulate(layout, music, padded)
    earlier = tabulate(layout, music, before)[0] if before else None
    columns = ("copies", "with beats", "beats in silence", "copies with beats in silence", "pieces",
               "kept beats", "kept where sounding", "kept tempo", "like own", "no beats", "clean")
    identical = defaultdict(int)
    for path, record in (before or {}).items():
        copy, now = layout.get(path), padded.get(path)
        if copy is not None and now is not None:
            identical[copy["variant"]] += now["beats"] == record["beats"]
    print("| variant | " + " | ".join(columns) + (" | identical to before |" if before else " |"))
    print("|---" * (len(columns) + 1 + bool(before)) + "|")

    for variant in sorted(table, key=variant_order):
        cells = []
        for column in columns:
            now = table[variant][column]
            then = earlier[variant][column] if earlier is not None else None
            cells.append(str(now) if then is None or column in ("copies", "pieces") else f"{then} -> {now}")
        if before:
            cells.append(str(identical[variant]))
        print(f"| {variant} | " + " | ".join(cells) + " |")
    if accuracy:
        print()
        print("| variant | pieces scored | F alone | F in the copy | DF alone | DF in the copy |")
        print("|---|---|---|---|---|---|")
        for variant in sorted(accuracy, key=variant_order):
            f, df = np.array(accuracy[variant]["F"]), np.array(accuracy[variant]["DF"])
            print(f"| {variant} | {len(f)} | {f[:, 0].mean():.3f} | {f[:, 1].mean():.3f} | "
                  f"{df[:, 0].mean():.3f} | {df[:, 1].mean():.3f} |")
    for column in grids:
        print_grid(table, earlier, column)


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
    comparing.add_argument("--padded-before", nargs="+", default=[], help="an earlier build's output of the copies")
    comparing.add_argument("--grid", nargs="+", default=[],
                           help="columns to print again as a grid of floor kinds and levels (floors)")
    comparing.add_argument("--before", nargs="+", default=[], help="an earlier build's output of the music")
    floors = commands.add_parser("floors", help="write the music with a floor of noise or hum around and under it")
    floors.add_argument("--out", required=True)
    floors.add_argument("--kinds", nargs="+", default=list(FLOOR_KINDS), choices=FLOOR_KINDS)
    floors.add_argument("--below", nargs="*", type=int, default=list(FLOOR_BELOW_DB),
                        help="how far the floor lies below the music's RMS level, dB (default 40 50 60 70)")
    floors.add_argument("--rms-dbfs", nargs="+", type=int, default=[],
                        help="floors at these RMS levels, dB below full scale, as well (variants KIND-atDB)")
    floors.add_argument("--every", type=int, default=6, help="take every N'th file (default 6)")
    floors.add_argument("files", nargs="+")
    passages = commands.add_parser("passages", help="write the music with quiet passages, intros and fades")
    passages.add_argument("--out", required=True)
    passages.add_argument("files", nargs="+")
    cuts = commands.add_parser("cuts", help="write the music with a dropout, in fragments, and 30 dB down as floats")
    cuts.add_argument("--out", required=True)
    cuts.add_argument("files", nargs="+")
    hour = commands.add_parser("hour", help="write an hour of hiss with the music after it")
    hour.add_argument("--out", required=True)
    hour.add_argument("file")
    rests = commands.add_parser("rests", help="the longest silence inside each music file")
    rests.add_argument("--dump", default=os.path.join(here, "..", "..", "build", "release", "tools", "dump_features"))
    rests.add_argument("files", nargs="+")
    args = parser.parse_args(argv)

    if args.command == "padded":
        print(f"{write_padded(args.out, args.files)} files in {args.out}")
    elif args.command == "floors":
        print(f"{write_floors(args.out, args.files, args.kinds, args.below, args.every, rms_dbfs=args.rms_dbfs)} files in {args.out}")
    elif args.command == "cuts":
        print(f"{write_cuts(args.out, args.files)} files in {args.out}")
    elif args.command == "hour":
        write_hour(args.out, args.file)
    elif args.command == "passages":
        print(f"{write_passages(args.out, args.files)} files in {args.out}")
    elif args.command == "rests":
        longest_rests(args.files, args.dump)
    else:
        with open(args.layout, encoding="utf-8") as source:
            layout = json.load(source)
        music = read_bench(args.music)
        if args.padded:
            compare(layout, music, read_bench(args.padded), read_bench(args.padded_before) if args.padded_before else None,
                    args.grid)
        if args.before:
            compare_builds(music, read_bench(args.before))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Generate the beat-tracking training data: audio files with exact beat annotations.

    /usr/bin/python3 tools/model/make_dataset.py --out /work/modeldata \\
        --groove /work/shared/data/groove-midi

Three sources:
  * the Groove MIDI drum recordings with accompaniment our arranger writes on
    their beat grid (module `groove`);
  * pieces composed from scratch in many styles, meters and tempo curves
    (module `music`);
  * metronome click tracks, drum or pitched clicks with an accented downbeat.
Each piece is rendered with fluidsynth through one of several soundfonts and
degraded by a random augmentation plan (module `audio`); with
--recorded-drum-share, the drums of a share of the pieces come from kits recorded
from real drums instead (module `drum_kits`).

Output (under --out):
  train/, validation/, test/   <id>.wav and <id>.beats ("time position" per line)
  midi/<id>.mid                the rendered MIDI, for listening and debugging
  meta/<id>.json               everything about one file (written last: it marks completion)
  manifest.csv                 one row per file

Every choice is drawn from generators seeded by --seed and the piece's own seed,
so a run reproduces the same data; a second run skips finished files; up to
--workers pieces render in parallel.

Held out from training: the Groove drummers in HELD_OUT_DRUMMERS, every generator
seed outside the training range, the soundfont(s) marked held-out and the recorded
kit drum_kits.HELD_OUT_KIT.
"""

from __future__ import annotations

import argparse
import csv
import filecmp
import hashlib
import json
import multiprocessing
import os
import sys
import tempfile
import time
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import annotations  # noqa: E402
import audio  # noqa: E402
import drum_kits  # noqa: E402
import groove  # noqa: E402
import midi_io  # noqa: E402
import music  # noqa: E402
import tempo_map  # noqa: E402

SPLITS = ("train", "validation", "test")

# name -> (path, weight among the training soundfonts; 0 means held out of training)
SOUNDFONTS = {
    "fluidr3": ("/usr/share/sounds/sf2/FluidR3_GM.sf2", 0.24),
    "musescore": ("/usr/share/sounds/sf3/MuseScore_General_Full.sf3", 0.22),
    "musescore-lite": ("/usr/share/sounds/sf3/MuseScore_General_Lite.sf3", 0.08),
    "fluidr3-mono": ("/usr/share/sounds/sf3/FluidR3Mono_GM.sf3", 0.14),
    "timgm6mb": ("/usr/share/sounds/sf2/TimGM6mb.sf2", 0.18),
    "opl3": ("/usr/share/sounds/sf2/OPL-3_FM_128M.sf2", 0.14),
    "gmbank": ("/usr/share/sounds/sf2/sf_GMbank.sf2", 0.0),
}
# Share of validation and test files rendered with a held-out soundfont.
HELD_OUT_SOUNDFONT_SHARE = 0.4
# With recorded drums, the share of validation and test files with drums whose
# drums come from the held-out kit.
HELD_OUT_KIT_SHARE = 0.4

HELD_OUT_DRUMMERS = {"validation": ("drummer9", "drummer10"), "test": ("drummer3", "drummer4")}

# Generator seeds: each split draws from its own range, so no validation or test
# piece shares a seed with a training piece. The CI piece uses CI_SEED_BASE and up.
SEED_BASE = {"train": 1, "validation": 100_000, "test": 200_000}
CLICK_SEED_OFFSET = 60_000
# Further composed validation pieces (--extra-validation-hours) start here, within
# the validation range and clear of the pieces that take the validation share.
EXTRA_VALIDATION_SEED_OFFSET = 50_000
CI_SEED_BASE = 900_000

# The Groove recordings are nearly all in 4/4, so the composed pieces lean towards 3.
METERS = (4, 3, 2, 6, 5, 7)
METER_WEIGHTS = (0.32, 0.40, 0.08, 0.08, 0.06, 0.06)
MIN_BPM, MAX_BPM = 55.0, 230.0
# Tempo variants play a composed training piece again, note for note, at one of
# these multiples of its tempo (see plan_tempo_variant).
TEMPO_FACTORS = (0.5, 2 / 3, 1.5, 2.0)


# ----- planning ------------------------------------------------------------

def soundfont_for(split: str, rng: np.random.Generator) -> str:
    training = [name for name, (_, weight) in SOUNDFONTS.items() if weight > 0]
    held_out = [name for name, (_, weight) in SOUNDFONTS.items() if weight == 0]
    if split != "train" and held_out and rng.random() < HELD_OUT_SOUNDFONT_SHARE:
        return held_out[int(rng.integers(len(held_out)))]
    weights = np.array([SOUNDFONTS[name][1] for name in training])
    return training[int(rng.choice(len(training), p=weights / weights.sum()))]


def draw_meter_and_bpm(rng: np.random.Generator) -> tuple:
    """A meter from METERS and a tempo spread log-uniformly over MIN_BPM..MAX_BPM."""
    meter = int(rng.choice(METERS, p=METER_WEIGHTS))
    return meter, float(np.exp(rng.uniform(np.log(MIN_BPM), np.log(MAX_BPM))))


def plan_generated(seed: int, split: str, min_seconds: float = 25.0, max_seconds: float = 100.0) -> dict:
    """Everything about one composed piece, drawn from its seed."""
    rng = np.random.default_rng([seed, 0])
    while True:
        meter, bpm = draw_meter_and_bpm(rng)
        candidates = music.styles_for(meter, bpm)
        if candidates:
            break
    weights = np.array([s.weight for s in candidates])
    style = candidates[int(rng.choice(len(candidates), p=weights / weights.sum()))]
    percussive = any(style.drums)
    curve_options = (("steady", "drift", "rubato"), (0.6, 0.3, 0.1) if percussive else (0.35, 0.2, 0.45))
    curve = str(rng.choice(curve_options[0], p=curve_options[1]))
    seconds = rng.uniform(min_seconds, max_seconds)
    bars = max(4, int(round(seconds * bpm / 60 / meter)))
    return {"id": f"gen-{seed:06d}", "split": split, "source": "generated", "seed": int(seed),
            "style": style.name, "meter": meter, "bpm": round(bpm, 2), "curve": curve, "bars": bars,
            "lead_seconds": round(float(rng.uniform(0.0, 1.5)), 3),
            "soundfont": soundfont_for(split, rng), "plan": audio.random_plan(rng)}


def plan_click(seed: int, split: str) -> dict:
    """One click track, 20 to 60 s, mostly at a steady tempo."""
    rng = np.random.default_rng([seed, 0])
    meter, bpm = draw_meter_and_bpm(rng)
    bars = max(4, int(round(rng.uniform(20.0, 60.0) * bpm / 60 / meter)))
    return {"id": f"click-{seed:06d}", "split": split, "source": "click", "seed": int(seed), "style": "click",
            "meter": meter, "bpm": round(bpm, 2), "curve": "drift" if rng.random() < 0.15 else "steady",
            "bars": bars, "lead_seconds": round(float(rng.uniform(0.0, 1.5)), 3),
            "soundfont": soundfont_for(split, rng), "plan": audio.random_plan(rng)}


def plan_tempo_variant(job: dict, share: float):
    """The same composed piece played at another multiple of its tempo, or None.

    The notes are those the arranger writes at the piece's own tempo; only the
    tempo map is scaled. One pattern then appears at two pulse rates with beat
    labels that follow its harmony and bass, so that the network learns where the
    beat of a pattern lies rather than which beat rate is likely. `share` is the
    chance that a piece gets a variant; the sound (soundfont, augmentation) is
    drawn again."""
    rng = np.random.default_rng([job["seed"], 5])
    factors = [f for f in TEMPO_FACTORS if MIN_BPM <= job["bpm"] * f <= MAX_BPM]
    if rng.random() >= share or not factors:
        return None
    factor = factors[int(rng.integers(len(factors)))]
    return dict(job, id=f"{job['id']}-x{round(factor * 100)}", bpm=round(job["bpm"] * factor, 2),
                compose_bpm=job["bpm"], soundfont=soundfont_for(job["split"], rng), plan=audio.random_plan(rng))


def plan_drum_kit(job: dict, share: float):
    """The recorded kit that plays the job's drums, or None for the soundfont's own.

    A training piece gets one of the training kits with chance `share`; a validation
    or test piece gets the held-out kit with chance HELD_OUT_KIT_SHARE. Only pieces
    that may have drums take part (Groove recordings and composed pieces in a style
    with drums; not click tracks). The draw has a generator of its own, so the
    other choices of the plan stay as they were."""
    if job["source"] == "groove":
        has_drums = True
    elif job["source"] == "generated":
        has_drums = any(music.STYLES[job["style"]].drums)
    else:
        has_drums = False
    if not has_drums:
        return None
    rng = np.random.default_rng([job["seed"], 6, zlib.crc32(job["id"].encode())])
    if job["split"] == "train":
        kits = [name for name in drum_kits.KITS if name != drum_kits.HELD_OUT_KIT]
        chance = share
    else:
        kits = [drum_kits.HELD_OUT_KIT]
        chance = HELD_OUT_KIT_SHARE
    if rng.random() >= chance:
        return None
    return {"name": kits[int(rng.integers(len(kits)))], "level_db": round(float(rng.uniform(-14.0, -2.0)), 2)}


def groove_split(recording: groove.GrooveFile) -> str:
    for split, drummers in HELD_OUT_DRUMMERS.items():
        if recording.drummer in drummers:
            return split
    return "train"


def plan_groove(recording: groove.GrooveFile, master_seed: int, max_seconds: float):
    """The piece made from one recording, or None when the recording is not used."""
    if recording.denominator != 4:
        # In the 6/8 and 5/8 recordings the click's beat is not the felt beat; leave them out.
        return None
    seed = zlib.crc32(f"{master_seed}:{recording.relative}".encode()) & 0x7FFFFFFF
    rng = np.random.default_rng([seed, 0])
    drums = groove.load_drums(recording)
    if len(drums) < 4:
        return None
    first, last = groove.drum_span(drums, recording.meter)
    bars = last - first + 1
    scale = float(rng.uniform(0.9, 1.1)) if rng.random() < 0.5 else 1.0
    bpm = float(np.clip(recording.bpm * scale, MIN_BPM + 3, MAX_BPM - 5))
    bar_seconds = recording.meter * 60.0 / bpm
    max_bars = max(2, int(max_seconds / bar_seconds))
    if bars > max_bars:
        first += int(rng.integers(0, bars - max_bars + 1))
        bars = max_bars
    family = music.GROOVE_STYLE_FAMILY.get(recording.style, ("pop",))
    accompaniment = None if rng.random() < 0.1 else family[int(rng.integers(len(family)))]
    if accompaniment is not None and recording.meter not in music.STYLES[accompaniment].meters:
        accompaniment = "odd" if recording.meter in (5, 7) else "pop"
    if accompaniment is None:
        lead_in = 0
    elif recording.kind == "fill":
        lead_in = int(rng.integers(1, 5))
    else:
        lead_in = int(rng.integers(1, 3)) if rng.random() < 0.3 else 0
    split = groove_split(recording)
    name = recording.relative[:-4].replace(os.sep, "-")
    return {"id": f"groove-{name}", "split": split, "source": "groove", "seed": int(seed),
            "style": accompaniment or "drums", "groove_style": recording.substyle, "meter": recording.meter,
            "bpm": round(bpm, 2), "tempo_scale": round(bpm / recording.bpm, 4),
            "curve": "drift" if rng.random() < 0.15 else "steady",
            "groove_file": recording.relative, "drummer": recording.drummer, "first_bar": first, "bars": bars,
            "lead_in_bars": lead_in, "lead_seconds": round(float(rng.uniform(0.0, 1.0)), 3),
            "soundfont": soundfont_for(split, rng), "plan": audio.random_plan(rng)}


def plan_all(groove_root: str | None, generated_hours: float, master_seed: int,
             groove_max_seconds: float, click_hours: float = 0.0, extra_validation_hours: float = 0.0,
             tempo_variant_share: float = 0.0, recorded_drum_share: float = 0.0) -> list:
    """The full, ordered job list."""
    jobs = []
    if groove_root:
        for recording in groove.list_files(groove_root):
            job = plan_groove(recording, master_seed, groove_max_seconds)
            if job is not None:
                job["groove_root"] = groove_root
                jobs.append(job)
    jobs += plan_by_duration(plan_generated, generated_hours, master_seed, 0)
    jobs += plan_by_duration(plan_click, click_hours, master_seed, CLICK_SEED_OFFSET)
    jobs += plan_by_duration(plan_generated, extra_validation_hours, master_seed, EXTRA_VALIDATION_SEED_OFFSET,
                             {"validation": 1.0})
    if tempo_variant_share > 0:
        composed = [job for job in jobs if job["source"] == "generated" and job["split"] == "train"]
        jobs += [v for v in (plan_tempo_variant(job, tempo_variant_share) for job in composed) if v is not None]
    if recorded_drum_share > 0:
        for job in jobs:
            kit = plan_drum_kit(job, recorded_drum_share)
            if kit is not None:
                job["drum_kit"] = kit
    return jobs


def in_splits(jobs: list, splits) -> list:
    """The jobs of the chosen splits (all of them for None), unchanged: a split
    rendered alone gets the files a full run gives it."""
    return list(jobs) if splits is None else [job for job in jobs if job["split"] in splits]


def plan_by_duration(planner, hours: float, master_seed: int, seed_offset: int, shares: dict | None = None) -> list:
    """Jobs of one planner, seed after seed, until each split holds its share of the hours."""
    jobs = []
    for split, share in (shares or {"train": 0.9, "validation": 0.05, "test": 0.05}).items():
        budget = hours * 3600 * share
        seed = SEED_BASE[split] + seed_offset + master_seed * 10_000
        while budget > 0:
            job = planner(seed, split)
            budget -= job["bars"] * job["meter"] * 60.0 / job["bpm"]
            jobs.append(job)
            seed += 1
    return jobs


# ----- building one piece --------------------------------------------------

def build_piece(job: dict):
    """Compose the job's piece and its tempo map: (piece, TempoMap)."""
    rng = np.random.default_rng([job["seed"], 1])
    if job["source"] == "groove":
        recording = groove.parse_name(job["groove_root"], os.path.join(job["groove_root"], job["groove_file"]))
        drums = groove.load_drums(recording)
        accompaniment = None if job["style"] == "drums" else job["style"]
        piece = groove.arrange(recording, drums, job["first_bar"], job["bars"], job["lead_in_bars"],
                               job["bpm"], accompaniment, rng)
    elif job["source"] == "click":
        piece = music.compose_click_track(job["meter"], job["bars"], rng)
    else:
        piece = music.compose_piece(job["style"], job["meter"], job["bars"], job.get("compose_bpm", job["bpm"]), rng)
    beats = piece.last_beat + 2 * piece.meter + 2
    curve_rng = np.random.default_rng([job["seed"], 2])
    if job["curve"] == "drift":
        bpm = tempo_map.drift_curve(beats, job["bpm"], curve_rng)
    elif job["curve"] == "rubato":
        bpm = tempo_map.rubato_curve(beats, job["bpm"], piece.meter, curve_rng)
    else:
        bpm = tempo_map.steady_curve(beats, job["bpm"])
    # The first sounding beat (after a pickup's silence) falls at lead_seconds.
    start = job["lead_seconds"] - float(np.sum(60.0 / bpm[:piece.first_beat]))
    return piece, tempo_map.TempoMap.from_bpm(bpm, start)


def paths(out_root: str, job: dict) -> dict:
    return {"audio": os.path.join(out_root, job["split"], job["id"] + ".wav"),
            "beats": os.path.join(out_root, job["split"], job["id"] + ".beats"),
            "midi": os.path.join(out_root, "midi", job["id"] + ".mid"),
            "meta": os.path.join(out_root, "meta", job["id"] + ".json")}


def job_fingerprint(job: dict) -> str:
    """A hash of the job's plan: a file rendered from another plan is not reused."""
    plan = {key: value for key, value in job.items() if key != "groove_root"}
    return hashlib.sha1(json.dumps(plan, sort_keys=True).encode()).hexdigest()


def is_done(out_root: str, job: dict, recompose: bool = True) -> bool:
    """Whether the job's files exist, from the same plan and, with `recompose`, from
    the same music: the piece is composed again and its MIDI compared with the
    stored one, so that files written by an earlier version of the arranger are
    made again."""
    where = paths(out_root, job)
    if not all(os.path.exists(where[k]) for k in ("audio", "beats", "meta", "midi")):
        return False
    with open(where["meta"], encoding="utf-8") as source:
        if json.load(source).get("fingerprint") != job_fingerprint(job):
            return False
    if not recompose:
        return True
    with tempfile.TemporaryDirectory() as folder:
        fresh = os.path.join(folder, "piece.mid")
        write_job_midi(job, fresh)
        return filecmp.cmp(fresh, where["midi"], shallow=False)


def _is_done(arguments) -> bool:
    return is_done(*arguments)


def remove_stale_files(out_root: str, jobs: list) -> int:
    """Delete rendered files that no planned job owns (left by an earlier plan)."""
    owned = {os.path.abspath(path) for job in jobs for path in paths(out_root, job).values()}
    removed = 0
    for folder in (*SPLITS, "midi", "meta"):
        directory = os.path.join(out_root, folder)
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            path = os.path.abspath(os.path.join(directory, name))
            if path not in owned:
                os.remove(path)
                removed += 1
    return removed


def write_job_midi(job: dict, path: str):
    """Compose the job's piece, write it as MIDI to `path` and return (piece, TempoMap)."""
    piece, tempo = build_piece(job)
    performance_rng = np.random.default_rng([job["seed"], 3])
    channels = sorted(piece.programs)
    performance = midi_io.Performance.random(channels, performance_rng, tight=job["source"] in ("groove", "click"))
    midi_io.write_midi(path, piece, tempo, performance, performance_rng)
    return piece, tempo


def render_job(job: dict, out_root: str) -> dict:
    """Compose, render, augment and write one file; returns its metadata."""
    where = paths(out_root, job)
    if is_done(out_root, job):
        with open(where["meta"], encoding="utf-8") as source:
            return json.load(source)
    started = time.time()
    for path in where.values():
        os.makedirs(os.path.dirname(path), exist_ok=True)
    piece, tempo = write_job_midi(job, where["midi"])
    beats = midi_io.beat_annotations(piece, tempo)
    plan = job["plan"]
    soundfont = SOUNDFONTS[job["soundfont"]][0]
    if "drum_kit" in job:
        rendered = drum_kits.render_stems(where["midi"], soundfont, job["drum_kit"], plan,
                                          np.random.default_rng([job["seed"], 7]))
    else:
        rendered = audio.render(where["midi"], soundfont, audio.RENDER_RATE, plan["render_gain"],
                                plan["synth_reverb"], plan["synth_chorus"])
    if np.max(np.abs(rendered)) <= 0:
        raise RuntimeError(f"{job['id']}: the rendering is silent")
    processed, rate = audio.apply_plan(rendered, audio.RENDER_RATE, plan, np.random.default_rng([job["seed"], 4]))
    duration = len(processed) / rate
    beats = [(t, p) for t, p in beats if t < duration]
    annotations.write_annotations(where["beats"] + ".partial", beats)
    os.replace(where["beats"] + ".partial", where["beats"])
    audio.write_wav(where["audio"], processed, rate)
    times = np.array([t for t, _ in beats])
    meta = {key: value for key, value in job.items() if key not in ("groove_root",)}
    meta.update({"fingerprint": job_fingerprint(job), "sample_rate": rate, "duration": round(duration, 3),
                 "beats": len(beats),
                 "tempo": round(annotations.annotated_tempo(times), 2),
                 "key": piece.key, "arrangement": piece.description, "programs": piece.programs,
                 "render_seconds": round(time.time() - started, 2)})
    with open(where["meta"] + ".partial", "w", encoding="utf-8") as out:
        json.dump(meta, out, indent=1, sort_keys=True)
    os.replace(where["meta"] + ".partial", where["meta"])
    return meta


def _worker(arguments):
    job, out_root = arguments
    try:
        return job["id"], render_job(job, out_root), None
    except Exception as error:  # reported together at the end; one bad piece must not stop the run
        return job["id"], None, f"{type(error).__name__}: {error}"


# ----- manifest ------------------------------------------------------------

MANIFEST_COLUMNS = ("id", "split", "source", "style", "meter", "tempo", "curve", "soundfont", "seed",
                    "sample_rate", "duration", "beats", "augmentation", "groove_file", "drummer", "audio",
                    "annotations", "drum_kit")


def augmentation_summary(plan: dict) -> str:
    parts = [name for name in ("eq", "reverb", "compress", "noise") if name in plan]
    if "lowpass_hz" in plan:
        parts.append(f"lowpass{plan['lowpass_hz']}")
    if "highpass_hz" in plan:
        parts.append(f"highpass{plan['highpass_hz']}")
    if "mp3_kbps" in plan:
        parts.append(f"mp3@{plan['mp3_kbps']}")
    return "+".join(parts) or "clean"


def write_manifest(out_root: str, metas: list) -> str:
    path = os.path.join(out_root, "manifest.csv")
    with open(path + ".partial", "w", newline="", encoding="utf-8") as out:
        writer = csv.DictWriter(out, fieldnames=MANIFEST_COLUMNS)
        writer.writeheader()
        for meta in sorted(metas, key=lambda m: (SPLITS.index(m["split"]), m["id"])):
            writer.writerow({"id": meta["id"], "split": meta["split"], "source": meta["source"],
                             "style": meta["style"], "meter": meta["meter"], "tempo": meta["tempo"],
                             "curve": meta["curve"], "soundfont": meta["soundfont"], "seed": meta["seed"],
                             "sample_rate": meta["sample_rate"], "duration": meta["duration"],
                             "beats": meta["beats"], "augmentation": augmentation_summary(meta["plan"]),
                             "groove_file": meta.get("groove_file", ""), "drummer": meta.get("drummer", ""),
                             "audio": f"{meta['split']}/{meta['id']}.wav",
                             "annotations": f"{meta['split']}/{meta['id']}.beats",
                             "drum_kit": meta.get("drum_kit", {}).get("name", "")})
    os.replace(path + ".partial", path)
    return path


def summarise(metas: list) -> str:
    lines = []
    for split in SPLITS:
        chosen = [m for m in metas if m["split"] == split]
        for source in ("groove", "generated", "click"):
            part = [m for m in chosen if m["source"] == source]
            hours = sum(m["duration"] for m in part) / 3600
            lines.append(f"{split:<11} {source:<10} {len(part):>6} files {hours:7.2f} h")
    total = sum(m["duration"] for m in metas) / 3600
    lines.append(f"{'total':<22} {len(metas):>6} files {total:7.2f} h")
    return "\n".join(lines)


def check_tools(recorded_drums: bool = False) -> None:
    """Fail early, with the fix, when a renderer, a soundfont or a drum kit is missing."""
    missing = [name for name, (path, _) in SOUNDFONTS.items() if not os.path.exists(path)]
    if recorded_drums:
        missing += [name for name, (_, path) in drum_kits.KITS.items() if not os.path.exists(path)]
    for tool in ("fluidsynth", "ffmpeg"):
        if not any(os.access(os.path.join(d, tool), os.X_OK) for d in os.environ.get("PATH", "").split(os.pathsep)):
            missing.append(tool)
    if missing:
        sys.exit(f"missing: {', '.join(missing)}; run tools/model/install-training-deps.sh")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="output folder (created)")
    parser.add_argument("--groove", default="/work/shared/data/groove-midi",
                        help="folder of the Groove MIDI recordings ('' to skip them)")
    parser.add_argument("--generated-hours", type=float, default=10.0,
                        help="hours of composed pieces over all splits (default 10)")
    parser.add_argument("--click-hours", type=float, default=1.0,
                        help="hours of metronome click tracks over all splits (default 1)")
    parser.add_argument("--extra-validation-hours", type=float, default=0.0,
                        help="hours of further composed pieces in the validation split only, for choosing "
                             "between trained models with less noise (default 0)")
    parser.add_argument("--tempo-variant-share", type=float, default=0.0,
                        help="chance that a composed training piece is also played at another multiple of its "
                             "tempo, 0.5 to 2 (default 0)")
    parser.add_argument("--recorded-drum-share", type=float, default=0.0,
                        help="chance that a training piece with drums has them from a kit recorded from real "
                             "drums; with it, validation and test pieces get the held-out kit (default 0)")
    parser.add_argument("--groove-max-seconds", type=float, default=150.0,
                        help="longest excerpt taken from one recording (default 150)")
    parser.add_argument("--seed", type=int, default=0, help="master seed (default 0)")
    parser.add_argument("--workers", type=int, default=4, help="parallel renderers, at most 4 (default 4)")
    parser.add_argument("--limit", type=int, default=0, help="render only the first N planned files (testing)")
    parser.add_argument("--splits", default=None,
                        help="render only these splits, comma-separated (for example validation,test); the "
                             "plan and every file stay those of a full run")
    args = parser.parse_args(argv)
    if not 1 <= args.workers <= 4:
        parser.error("--workers must lie in 1..4")
    splits = None if args.splits is None else set(args.splits.split(","))
    if splits is not None and not splits <= set(SPLITS):
        parser.error(f"--splits takes {', '.join(SPLITS)}")
    if args.groove and not os.path.isdir(args.groove):
        parser.error(f"no Groove folder at {args.groove}")
    check_tools(args.recorded_drum_share > 0)

    started = time.time()
    jobs = plan_all(args.groove or None, args.generated_hours, args.seed, args.groove_max_seconds,
                    args.click_hours, args.extra_validation_hours, args.tempo_variant_share,
                    args.recorded_drum_share)
    if not args.limit and os.path.isdir(args.out):
        # The whole plan owns its files, so a run of some splits keeps the others' files.
        removed = remove_stale_files(args.out, jobs)
        if removed:
            print(f"removed {removed} files that no planned job owns", flush=True)
    jobs = in_splits(jobs, splits)
    if args.limit:
        jobs = jobs[:args.limit]
    metas, errors = {}, []
    with multiprocessing.Pool(args.workers) as pool:
        done = pool.map(_is_done, [(args.out, job) for job in jobs], chunksize=16)
        pending = [job for job, finished in zip(jobs, done) if not finished]
        print(f"{len(jobs)} files planned, {len(jobs) - len(pending)} already rendered", flush=True)
        # Longest first so that the last worker is not left alone with a long piece.
        pending.sort(key=lambda j: -j["bars"] * j["meter"] / j["bpm"])
        for count, (job_id, meta, error) in enumerate(
                pool.imap_unordered(_worker, [(job, args.out) for job in pending]), 1):
            if error:
                errors.append(f"{job_id}: {error}")
                print(f"FAILED {job_id}: {error}", file=sys.stderr, flush=True)
            if count % 50 == 0 or count == len(pending):
                print(f"{count}/{len(pending)} rendered, {time.time() - started:.0f} s", flush=True)
    for job in jobs:
        if is_done(args.out, job, recompose=False):
            with open(paths(args.out, job)["meta"], encoding="utf-8") as source:
                metas[job["id"]] = json.load(source)
    manifest = write_manifest(args.out, list(metas.values()))
    print(summarise(list(metas.values())))
    print(f"manifest: {manifest}; {time.time() - started:.0f} s")
    if errors:
        print(f"{len(errors)} files failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

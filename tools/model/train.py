#!/usr/bin/python3
"""Train the beat and downbeat network on per-file feature arrays.

    /usr/bin/python3 tools/model/train.py --data /work/modeldata \\
        --features /work/modeldata/features --out /work/modeldata/runs/main --threads 4

The network is the analysis library's: three bidirectional LSTM layers of 25 units
each over 320 features per frame, then a per-frame dense layer with a softmax over
three classes (0 beat, 1 downbeat, 2 neither). Frame i stands for the time
i x 0.01 s.

Inputs, per file id of the manifest (--data/manifest.csv):
  <features>/<id>.npy    frames x 320 float32, written by the C++ feature dump tool
  <data>/<split>/<id>.beats   the beat annotations ("time position" per line)

Training runs on random chunks of --chunk-frames frames, drawn with probability
proportional to file length from a generator seeded by (--seed, epoch), so a
resumed run draws the same chunks as an uninterrupted one. After every epoch the
network is run over each validation file whole and scored by frame-level
F-measures (peaks of the beat and downbeat activations against the annotated
frames); the best model is kept in best.pt and the state to resume from in
checkpoint.pt (written atomically, every epoch).
"""

from __future__ import annotations

import argparse
import csv
import json
import math
import os
import sys
import time

import numpy as np

# Debian's torch runs its matrix products through OpenBLAS, whose own thread pool
# fights torch's threads for the cores (most of the time went to the kernel);
# one BLAS thread per torch thread trains about twice as fast.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import torch  # noqa: E402
from torch import nn  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from annotations import annotated_tempo, read_annotations  # noqa: E402

FEATURES = 320
UNITS = 25
CLASSES = 3
BEAT, DOWNBEAT, NEITHER = 0, 1, 2
# The label of frames before the music's first beat or after its last: nothing is
# known there, so the target is the output that leaves every decoder path equally
# likely. The decoder weighs a beat state by p0, a downbeat state by p1 and any other
# state by p2 / 39, and (1, 1, 39) / 41 makes those three equal.
UNANNOTATED = 3
TARGETS = torch.tensor([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [1 / 41, 1 / 41, 39 / 41]])
FRAMES_PER_SECOND = 100
# Keras names of the layers, as the model document will carry them.
LSTM_LAYER_NAMES = ("bidirectional", "bidirectional_1", "bidirectional_2")
DENSE_LAYER_NAME = "time_distributed"


class BeatNet(nn.Module):
    """Three bidirectional LSTM layers (25 units each way) and a per-frame dense softmax of 3."""

    def __init__(self):
        super().__init__()
        self.lstms = nn.ModuleList([
            nn.LSTM(FEATURES if i == 0 else 2 * UNITS, UNITS, batch_first=True, bidirectional=True)
            for i in range(len(LSTM_LAYER_NAMES))])
        self.dense = nn.Linear(2 * UNITS, CLASSES)
        for lstm in self.lstms:
            # As Keras's unit_forget_bias: the forget gate starts open (gate order i, f, g, o).
            for name, parameter in lstm.named_parameters():
                if name.startswith("bias_ih"):
                    with torch.no_grad():
                        parameter[UNITS:2 * UNITS].fill_(1.0)
                elif name.startswith("bias_hh"):
                    with torch.no_grad():
                        parameter.zero_()

    def forward(self, features: torch.Tensor) -> torch.Tensor:
        """Logits of shape (batch, frames, 3) for features of shape (batch, frames, 320)."""
        hidden = features
        for lstm in self.lstms:
            hidden, _ = lstm(hidden)
        return self.dense(hidden)

    @torch.no_grad()
    def activations(self, features: np.ndarray) -> np.ndarray:
        """Softmax output (frames x 3) of one whole file's features (frames x 320)."""
        self.eval()
        logits = self.forward(torch.from_numpy(np.ascontiguousarray(features, dtype=np.float32))[None])
        return torch.softmax(logits[0], dim=-1).numpy()


def checkpoint_weights(path: str) -> dict:
    """The model's state dict from a checkpoint, a snapshot or a bare state dict file."""
    state = torch.load(path, map_location="cpu")
    return state["model"] if "model" in state else state


def keras_weights(model: BeatNet) -> dict:
    """The trained parameters in the layout of the model document (Keras conventions).

    Per LSTM direction: kernel (inputs x 4 units), recurrent kernel (units x 4 units)
    and one bias (the two PyTorch biases summed); the gate order i, f, c, o is the
    same in both libraries. Dense: kernel (50 x 3) and bias (3).
    """
    layers = {}
    for name, lstm in zip(LSTM_LAYER_NAMES, model.lstms):
        layer = {}
        for direction, suffix in (("forward", ""), ("backward", "_reverse")):
            weight_ih = getattr(lstm, f"weight_ih_l0{suffix}").detach().numpy()
            weight_hh = getattr(lstm, f"weight_hh_l0{suffix}").detach().numpy()
            bias = (getattr(lstm, f"bias_ih_l0{suffix}") + getattr(lstm, f"bias_hh_l0{suffix}")).detach().numpy()
            layer[f"{direction}_weights"] = np.ascontiguousarray(weight_ih.T, dtype=np.float32)
            layer[f"{direction}_recurrent_weights"] = np.ascontiguousarray(weight_hh.T, dtype=np.float32)
            layer[f"{direction}_bias"] = bias.astype(np.float32)
        layers[name] = layer
    layers[DENSE_LAYER_NAME] = {
        "weights": np.ascontiguousarray(model.dense.weight.detach().numpy().T, dtype=np.float32),
        "bias": model.dense.bias.detach().numpy().astype(np.float32)}
    return layers


# ----- labels --------------------------------------------------------------

def frame_labels(times: np.ndarray, positions: np.ndarray, num_frames: int, neighbour_weight: float = 0.5,
                 unannotated_edges: bool = False, offbeat_weight: float = 1.0):
    """Class and loss weight of every frame.

    The frame nearest each downbeat is class 1, the frame nearest each other beat
    class 0, every other frame class 2 with weight 1. With neighbour_weight > 0 the
    two frames beside a beat frame take the beat's class at that weight, which
    tolerates the one-frame uncertainty of where an onset "is".

    With unannotated_edges the frames more than half a beat interval (the median)
    before the first beat or after the last one are UNANNOTATED instead: the
    silence before a piece and the ring of its last chord say nothing about the
    beat, and a network that is merely sure of "neither" there still gives beats
    more weight than downbeats, which makes the decoder end 3/4 pieces in bars of 4.

    offbeat_weight is the weight of the three class-2 frames halfway between two
    beats. The decoder weighs a beat state by p0 and any other state by p2 / 39, so a
    path at twice the tempo wins as soon as the off-beats get a few per cent of beat
    probability; a higher weight there teaches the network to keep them lower.
    """
    labels = np.full(num_frames, NEITHER, dtype=np.int64)
    weights = np.ones(num_frames, dtype=np.float32)
    frames = np.rint(np.asarray(times) * FRAMES_PER_SECOND).astype(np.int64)
    if unannotated_edges and len(times) >= 2:
        margin = 0.5 * float(np.median(np.diff(times))) * FRAMES_PER_SECOND
        first = int(np.ceil(frames[0] - margin))
        last = int(np.floor(frames[-1] + margin))
        labels[:max(0, min(first, num_frames))] = UNANNOTATED
        labels[max(0, last + 1):] = UNANNOTATED
    classes = np.where(np.asarray(positions) == 1, DOWNBEAT, BEAT)
    inside = (frames >= 0) & (frames < num_frames)
    frames, classes = frames[inside], classes[inside]
    if neighbour_weight > 0:
        for side in (-1, 1):
            neighbours = frames + side
            ok = (neighbours >= 0) & (neighbours < num_frames)
            labels[neighbours[ok]] = classes[ok]
            weights[neighbours[ok]] = neighbour_weight
    labels[frames] = classes
    weights[frames] = 1.0
    if offbeat_weight != 1.0 and len(frames) >= 2:
        middles = (frames[:-1] + frames[1:]) // 2
        for side in (-1, 0, 1):
            around = middles + side
            around = around[(around >= 0) & (around < num_frames)]
            around = around[labels[around] == NEITHER]
            weights[around] = offbeat_weight
    return labels, weights


# ----- data ----------------------------------------------------------------

class Track:
    """One file: its features (memory-mapped), labels and annotated beat frames."""

    def __init__(self, track_id: str, features_path: str, beats_path: str, neighbour_weight: float,
                 meter: int = 0, source: str = "", unannotated_edges: bool = False, offbeat_weight: float = 1.0):
        self.id = track_id
        self.meter = meter
        self.source = source
        self.features = np.load(features_path, mmap_mode="r")
        if self.features.ndim != 2 or self.features.shape[1] != FEATURES or self.features.dtype != np.float32:
            raise ValueError(f"{features_path}: expected frames x {FEATURES} float32, got "
                             f"{self.features.shape} {self.features.dtype}")
        if len(self.features) < 2:
            raise ValueError(f"{features_path}: fewer than two frames")
        times, positions = read_annotations(beats_path)
        self.labels, self.weights = frame_labels(times, positions, len(self.features), neighbour_weight,
                                                 unannotated_edges, offbeat_weight)
        self.tempo = annotated_tempo(times)
        frames = np.rint(times * FRAMES_PER_SECOND).astype(np.int64)
        keep = frames < len(self.features)
        self.beat_frames = frames[keep]
        self.downbeat_frames = frames[keep & (positions == 1)]

    def __len__(self) -> int:
        return len(self.features)


def load_split(data_root: str, features_root: str, split: str, neighbour_weight: float,
               unannotated_edges: bool = False, offbeat_weight: float = 1.0) -> list:
    """The tracks of one split of the manifest; every one must have its feature file."""
    manifest = os.path.join(data_root, "manifest.csv")
    with open(manifest, newline="", encoding="utf-8") as source:
        rows = [row for row in csv.DictReader(source) if row["split"] == split]
    missing = [row["id"] for row in rows if not os.path.exists(os.path.join(features_root, row["id"] + ".npy"))]
    if missing:
        raise FileNotFoundError(f"{len(missing)} of {len(rows)} {split} files have no features in "
                                f"{features_root} (first: {missing[0]}.npy)")
    return [Track(row["id"], os.path.join(features_root, row["id"] + ".npy"),
                  os.path.join(data_root, row["annotations"]), neighbour_weight,
                  int(row.get("meter") or 0), row.get("source", ""), unannotated_edges, offbeat_weight)
            for row in rows]


def chunk_probabilities(tracks: list, meter_weights: dict | None = None, source_weights: dict | None = None,
                        slow_weight: tuple | None = None):
    """How often each file gives a chunk: its length times the weights of its meter and source,
    and with slow_weight = (bpm, w) times w when its tempo lies below bpm."""
    meter_weights, source_weights = meter_weights or {}, source_weights or {}
    below, factor = slow_weight or (0.0, 1.0)
    weights = np.array([len(t) * meter_weights.get(t.meter, 1.0) * source_weights.get(t.source, 1.0)
                        * (factor if slow_weight and 0 < t.tempo < below else 1.0)
                        for t in tracks], dtype=np.float64)
    return weights / weights.sum()


def sample_batch(tracks: list, rng: np.random.Generator, batch_size: int, chunk_frames: int,
                 probabilities: np.ndarray | None = None, grouped: bool = False) -> list:
    """A batch of random chunks as a list of (features, labels, weights) groups.

    A group's chunks are equally long: as long as its shortest file allows, at most
    chunk_frames. Without `grouped` the whole batch is one group, so one short file
    cuts every chunk short; with it the chunks of files that can fill chunk_frames
    form one group and the chunks of shorter files another.
    """
    if probabilities is None:
        probabilities = chunk_probabilities(tracks)
    chosen = rng.choice(len(tracks), size=batch_size, p=probabilities)
    keys = [grouped and len(tracks[i]) >= chunk_frames for i in chosen]
    lengths = {}
    for i, key in zip(chosen, keys):
        lengths[key] = min(lengths.get(key, chunk_frames), len(tracks[i]))
    rows = {key: [] for key in lengths}
    for i, key in zip(chosen, keys):
        rows[key].append((tracks[i], int(rng.integers(0, len(tracks[i]) - lengths[key] + 1))))
    batches = []
    for key, picked in rows.items():
        length = lengths[key]
        batches.append(tuple(torch.from_numpy(np.stack([np.asarray(getattr(track, name)[start:start + length])
                                                        for track, start in picked]))
                             for name in ("features", "labels", "weights")))
    return batches


def weighted_loss(logits: torch.Tensor, labels: torch.Tensor, weights: torch.Tensor) -> torch.Tensor:
    """Cross-entropy against each label's target distribution (one-hot but for UNANNOTATED)."""
    log_probabilities = nn.functional.log_softmax(logits.reshape(-1, CLASSES), dim=-1)
    losses = -(TARGETS[labels.reshape(-1)] * log_probabilities).sum(dim=-1)
    flat = weights.reshape(-1)
    return (losses * flat).sum() / flat.sum()


# ----- validation ----------------------------------------------------------

def peak_frames(activation: np.ndarray, threshold: float) -> np.ndarray:
    """Frames that are local maxima (over +-2 frames) of the activation and reach the threshold."""
    padded = np.pad(activation, 2, constant_values=-np.inf)
    window = np.stack([padded[k:k + len(activation)] for k in range(5)])
    is_peak = (activation >= window.max(axis=0)) & (activation >= threshold)
    return np.nonzero(is_peak)[0]


def matched(reference: np.ndarray, detected: np.ndarray, tolerance: int) -> int:
    """Number of one-to-one pairs of reference and detected frames at most `tolerance` apart."""
    reference, detected = np.sort(reference), np.sort(detected)
    i = j = count = 0
    while i < len(reference) and j < len(detected):
        if abs(int(reference[i]) - int(detected[j])) <= tolerance:
            count += 1
            i += 1
            j += 1
        elif detected[j] < reference[i]:
            j += 1
        else:
            i += 1
    return count


def f_measure(hits: int, references: int, detections: int) -> float:
    if references == 0 and detections == 0:
        return 1.0
    if hits == 0:
        return 0.0
    precision, recall = hits / detections, hits / references
    return 2 * precision * recall / (precision + recall)


def validate(model: BeatNet, tracks: list, threshold: float = 0.4, tolerance: int = 2) -> dict:
    """Loss and frame-level beat and downbeat F-measures over whole validation files."""
    totals = {"beat": [0, 0, 0], "downbeat": [0, 0, 0]}
    loss_sum = weight_sum = 0.0
    model.eval()
    with torch.no_grad():
        for track in tracks:
            features = torch.from_numpy(np.array(track.features))[None]
            logits = model(features)
            weights = torch.from_numpy(track.weights)[None]
            loss_sum += float(weighted_loss(logits, torch.from_numpy(track.labels)[None], weights)) \
                * float(weights.sum())
            weight_sum += float(weights.sum())
            output = torch.softmax(logits[0], dim=-1).numpy()
            for name, activation, reference in (
                    ("beat", output[:, BEAT] + output[:, DOWNBEAT], track.beat_frames),
                    ("downbeat", output[:, DOWNBEAT], track.downbeat_frames)):
                detected = peak_frames(activation, threshold)
                totals[name][0] += matched(reference, detected, tolerance)
                totals[name][1] += len(reference)
                totals[name][2] += len(detected)
    result = {name: f_measure(*counts) for name, counts in totals.items()}
    result["loss"] = loss_sum / max(weight_sum, 1e-9)
    result["score"] = (result["beat"] + result["downbeat"]) / 2
    return result


# ----- checkpoints ---------------------------------------------------------

def save_atomically(state: dict, path: str) -> None:
    partial = path + ".partial"
    torch.save(state, partial)
    os.replace(partial, path)


def scheduled_lr(args, epoch: int) -> float:
    """The learning rate of the epoch after `epoch` completed ones under --lr-drop-at."""
    drops = sum(1 for at in args.lr_drop_at if epoch >= at)
    return args.lr * args.lr_drop_factor ** drops


def train(args) -> dict:
    """Run (or resume) training; returns the last epoch's record."""
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    os.makedirs(args.out, exist_ok=True)
    train_tracks = load_split(args.data, args.features, "train", args.neighbour_weight, args.unannotated_edges,
                              args.offbeat_weight)
    validation_tracks = load_split(args.data, args.features, "validation", args.neighbour_weight,
                                   args.unannotated_edges, args.offbeat_weight)
    if not train_tracks or not validation_tracks:
        raise ValueError("the manifest needs files in both the train and the validation split")
    print(f"train: {len(train_tracks)} files, {sum(map(len, train_tracks)) / 360000:.2f} h; "
          f"validation: {len(validation_tracks)} files", flush=True)
    probabilities = chunk_probabilities(train_tracks, dict(args.meter_weight), dict(args.source_weight),
                                        args.slow_weight)

    model = BeatNet()
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    # The validation loss moves even while the F-measures still sit at 0 (early on no
    # activation reaches the peak threshold), so it drives the learning rate.
    scheduler = torch.optim.lr_scheduler.ReduceLROnPlateau(optimiser, mode="min", factor=0.5,
                                                           patience=args.lr_patience)
    checkpoint_path = os.path.join(args.out, "checkpoint.pt")
    # The best model has the highest F-measure score, ties going to the lower validation loss.
    history, best, epoch, since_best = [], (-math.inf, -math.inf), 0, 0
    if os.path.exists(checkpoint_path) and not args.restart:
        state = torch.load(checkpoint_path)
        model.load_state_dict(state["model"])
        optimiser.load_state_dict(state["optimiser"])
        scheduler.load_state_dict(state["scheduler"])
        history, best, epoch, since_best = state["history"], tuple(state["best"]), state["epoch"], \
            state["since_best"]
        torch.set_rng_state(state["torch_rng"])
        print(f"resumed after epoch {epoch} (best score {best[0]:.4f})", flush=True)
    elif args.init_from:
        model.load_state_dict(checkpoint_weights(args.init_from))
        print(f"starting from the weights of {args.init_from}", flush=True)

    while epoch < args.epochs and since_best < args.stop_patience:
        started = time.time()
        rng = np.random.default_rng([args.seed, epoch])
        if args.lr_drop_at:
            for group in optimiser.param_groups:
                group["lr"] = scheduled_lr(args, epoch)
        model.train()
        losses = []
        for _ in range(args.batches_per_epoch):
            groups = sample_batch(train_tracks, rng, args.batch_size, args.chunk_frames, probabilities,
                                  args.grouped_batches)
            optimiser.zero_grad()
            total_weight = sum(float(weights.sum()) for _, _, weights in groups)
            loss = sum(weighted_loss(model(features), labels, weights) * (float(weights.sum()) / total_weight)
                       for features, labels, weights in groups)
            loss.backward()
            nn.utils.clip_grad_norm_(model.parameters(), args.clip)
            optimiser.step()
            losses.append(float(loss))
        epoch += 1
        scores = validate(model, validation_tracks, args.peak_threshold)
        if not args.lr_drop_at:
            scheduler.step(scores["loss"])
        record = {"epoch": epoch, "train_loss": float(np.mean(losses)), "validation_loss": scores["loss"],
                  "beat_f": scores["beat"], "downbeat_f": scores["downbeat"], "score": scores["score"],
                  "lr": optimiser.param_groups[0]["lr"], "seconds": round(time.time() - started, 1)}
        history.append(record)
        if (scores["score"], -scores["loss"]) > best:
            best = (scores["score"], -scores["loss"])
            since_best = 0
            save_atomically({"model": model.state_dict(), "epoch": epoch, "scores": scores,
                             "args": vars(args)}, os.path.join(args.out, "best.pt"))
        else:
            since_best += 1
        save_atomically({"model": model.state_dict(), "optimiser": optimiser.state_dict(),
                         "scheduler": scheduler.state_dict(), "epoch": epoch, "best": best, "since_best": since_best, "history": history,
                         "torch_rng": torch.get_rng_state(), "args": vars(args)}, checkpoint_path)
        if args.snapshot_every and epoch % args.snapshot_every == 0:
            os.makedirs(os.path.join(args.out, "snapshots"), exist_ok=True)
            save_atomically({"model": model.state_dict(), "epoch": epoch, "scores": scores, "args": vars(args)},
                            os.path.join(args.out, "snapshots", f"epoch-{epoch:03d}.pt"))
        with open(os.path.join(args.out, "history.jsonl"), "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")
        print(f"epoch {epoch:3d}  loss {record['train_loss']:.4f}  val loss {record['validation_loss']:.4f}  "
              f"beat F {record['beat_f']:.3f}  downbeat F {record['downbeat_f']:.3f}  lr {record['lr']:.2e}  "
              f"{record['seconds']:.0f} s", flush=True)
    return history[-1] if history else {}


def weight_of(key_type):
    """argparse type for KEY=WEIGHT with a positive, finite weight."""
    def parse(text: str):
        key, _, weight = text.partition("=")
        try:
            value = float(weight)
            if not math.isfinite(value) or value <= 0:
                raise ValueError
            return key_type(key), value
        except ValueError:
            raise argparse.ArgumentTypeError(f"expected KEY=WEIGHT with a positive weight, got {text!r}") from None
    return parse


def parse_args(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True, help="dataset folder with manifest.csv and the .beats files")
    parser.add_argument("--features", required=True, help="folder of <id>.npy feature arrays")
    parser.add_argument("--out", required=True, help="run folder: checkpoint.pt, best.pt, history.jsonl")
    parser.add_argument("--epochs", type=int, default=200)
    parser.add_argument("--batches-per-epoch", type=int, default=100)
    parser.add_argument("--batch-size", type=int, default=32,
                        help="chunks per batch; large batches use the CPU far better (default 32)")
    parser.add_argument("--chunk-frames", type=int, default=3000, help="frames per training chunk (30 s)")
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--lr-patience", type=int, default=5, help="epochs without improvement before halving")
    parser.add_argument("--lr-drop-at", type=int, action="append", default=[], metavar="EPOCH",
                        help="a fixed schedule instead: multiply the rate by --lr-drop-factor once EPOCH "
                             "epochs are done (repeatable)")
    parser.add_argument("--lr-drop-factor", type=float, default=0.3)
    parser.add_argument("--meter-weight", type=weight_of(int), action="append", default=[], metavar="METER=W",
                        help="draw chunks from files in this meter W times as often (repeatable)")
    parser.add_argument("--source-weight", type=weight_of(str), action="append", default=[], metavar="SOURCE=W",
                        help="the same for a source of the manifest, e.g. generated=2 (repeatable)")
    parser.add_argument("--slow-weight", type=weight_of(float), metavar="BPM=W",
                        help="multiply the draw of files whose annotated tempo lies below BPM by W")
    parser.add_argument("--snapshot-every", type=int, default=0, metavar="N",
                        help="also keep the model of every Nth epoch in snapshots/ (0: never)")
    parser.add_argument("--stop-patience", type=int, default=20, help="epochs without improvement before stopping")
    parser.add_argument("--clip", type=float, default=5.0, help="gradient norm limit")
    parser.add_argument("--grouped-batches", action="store_true",
                        help="keep the chunks of files shorter than --chunk-frames apart, so that they do not "
                             "cut the others short (default: the batch's shortest file sets every chunk's length)")
    parser.add_argument("--neighbour-weight", type=float, default=0.5,
                        help="weight of the frames beside a beat, which take its class (0: plain labels)")
    parser.add_argument("--offbeat-weight", type=float, default=1.0,
                        help="loss weight of the frames halfway between two beats (default 1)")
    parser.add_argument("--unannotated-edges", action="store_true",
                        help="frames well before the first beat or after the last learn an uninformative "
                             "output instead of class 2")
    parser.add_argument("--peak-threshold", type=float, default=0.4, help="activation a validation peak needs")
    parser.add_argument("--threads", type=int, default=max(1, min(2, os.cpu_count() or 1)),
                        help="torch threads (default 2: more gain little for these small layers)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--restart", action="store_true", help="ignore an existing checkpoint")
    parser.add_argument("--init-from", metavar="CHECKPOINT",
                        help="start a new run from these weights (a checkpoint or snapshot of another run) "
                             "with a fresh optimiser; ignored when resuming")
    args = parser.parse_args(argv)
    for name in ("epochs", "batches_per_epoch", "batch_size", "chunk_frames", "threads"):
        if getattr(args, name) < 1:
            parser.error(f"--{name.replace('_', '-')} must be at least 1")
    if not 0 < args.lr_drop_factor <= 1:
        parser.error("--lr-drop-factor must lie in (0, 1]")
    if not (math.isfinite(args.offbeat_weight) and args.offbeat_weight > 0):
        parser.error("--offbeat-weight must be positive")
    if not 0 <= args.neighbour_weight <= 1:
        parser.error("--neighbour-weight must lie in 0..1")
    return args


def main(argv=None) -> int:
    args = parse_args(argv)
    try:
        train(args)
    except (FileNotFoundError, ValueError) as error:
        print(f"train: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

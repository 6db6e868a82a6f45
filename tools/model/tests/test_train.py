"""Training: labels, the Keras weight layout, and a resumable, reproducible smoke run."""

import base64
import contextlib
import csv
import io
import json
import os
import tempfile
import unittest

import numpy as np
import torch

from tests import context  # noqa: F401

import annotations
import average_checkpoints
import export_model
import import_model
import model_document
import train


class FrameLabelTest(unittest.TestCase):
    def test_nearest_frames_take_the_beat_classes(self):
        times = np.array([0.004, 0.506, 1.0149, 9.0])        # the last lies beyond the file
        positions = np.array([1, 2, 3, 1])
        cases = [  # neighbour weight, expected (frame, class, weight) samples
            (0.0, [(0, 1, 1.0), (1, 2, 1.0), (51, 0, 1.0), (50, 2, 1.0), (101, 0, 1.0), (102, 2, 1.0)]),
            (0.5, [(0, 1, 1.0), (1, 1, 0.5), (50, 0, 0.5), (51, 0, 1.0), (52, 0, 0.5), (53, 2, 1.0),
                   (100, 0, 0.5), (102, 0, 0.5), (199, 2, 1.0)]),
        ]
        for neighbour_weight, expected in cases:
            labels, weights = train.frame_labels(times, positions, 200, neighbour_weight)
            for frame, cls, weight in expected:
                with self.subTest(neighbour_weight=neighbour_weight, frame=frame):
                    self.assertEqual(labels[frame], cls)
                    self.assertEqual(weights[frame], weight)
            self.assertEqual(np.sum(labels == train.DOWNBEAT), 1 if neighbour_weight == 0 else 2)

    def test_a_beat_frame_is_never_overwritten_by_a_neighbour(self):
        labels, weights = train.frame_labels(np.array([1.00, 1.01]), np.array([1, 2]), 300, 0.5)
        self.assertEqual((labels[100], labels[101]), (train.DOWNBEAT, train.BEAT))
        self.assertEqual((weights[100], weights[101]), (1.0, 1.0))

    def test_offbeat_weight_lands_halfway_between_beats_only(self):
        times, positions = np.array([1.0, 1.5, 2.0, 2.01]), np.array([1, 2, 3, 4])
        labels, weights = train.frame_labels(times, positions, 300, 0.5, unannotated_edges=True,
                                             offbeat_weight=4.0)
        np.testing.assert_array_equal(weights[124:127], 4.0)             # halfway 100..150
        np.testing.assert_array_equal(weights[174:177], 4.0)             # halfway 150..200
        self.assertEqual((weights[123], weights[127]), (1.0, 1.0))
        # Two beats a frame apart leave no off-beat between them: their frames keep the beat classes.
        self.assertEqual((labels[200], weights[200], labels[201], weights[201]), (train.BEAT, 1.0, train.BEAT, 1.0))
        plain = train.frame_labels(times, positions, 300, 0.5, unannotated_edges=True)[1]
        self.assertEqual(int(np.sum(weights != plain)), 6)

    def test_frames_far_outside_the_annotated_beats_are_unannotated(self):
        times, positions = np.array([1.0, 1.5, 2.0]), np.array([1, 2, 3])
        labels, _ = train.frame_labels(times, positions, 300, 0.5, unannotated_edges=True)
        np.testing.assert_array_equal(labels[:75], train.UNANNOTATED)      # half the 0.5 s interval before
        np.testing.assert_array_equal(labels[226:], train.UNANNOTATED)     # and after
        self.assertEqual((labels[75], labels[99], labels[100], labels[225]),
                         (train.NEITHER, train.DOWNBEAT, train.DOWNBEAT, train.NEITHER))
        plain, _ = train.frame_labels(times, positions, 300, 0.5)
        self.assertNotIn(train.UNANNOTATED, plain)

    def test_the_unannotated_target_weighs_every_decoder_state_alike(self):
        p0, p1, p2 = train.TARGETS[train.UNANNOTATED].tolist()
        self.assertAlmostEqual(p0, p1)
        self.assertAlmostEqual(p0, p2 / 39)
        labels, weights = torch.tensor([[train.UNANNOTATED]]), torch.ones(1, 1)
        losses = {q: float(train.weighted_loss(torch.log(torch.tensor([[q]])), labels, weights))
                  for q in [(p0, p1, p2), (0.01, 0.01, 0.98), (0.04, 0.01, 0.95)]}
        self.assertEqual(min(losses, key=losses.get), (p0, p1, p2))
        # A hard label is plain cross-entropy.
        logits, hard = torch.randn(1, 6, 3), torch.tensor([[0, 1, 2, 2, 1, 0]])
        self.assertAlmostEqual(float(train.weighted_loss(logits, hard, torch.ones(1, 6))),
                               float(torch.nn.functional.cross_entropy(logits[0], hard[0])), places=6)


class ValidationMetricTest(unittest.TestCase):
    def test_peaks_and_matching(self):
        activation = np.zeros(100)
        activation[[10, 11, 40, 70]] = [0.9, 0.8, 0.3, 0.6]
        np.testing.assert_array_equal(train.peak_frames(activation, 0.4), [10, 70])
        self.assertEqual(train.matched(np.array([10, 50, 72]), np.array([9, 70, 73]), 2), 2)
        self.assertAlmostEqual(train.f_measure(2, 3, 3), 2 / 3)
        self.assertEqual(train.f_measure(0, 0, 0), 1.0)


def keras_lstm(inputs, kernel, recurrent, bias, reverse=False):
    """A direct NumPy rendering of a Keras LSTM layer (gates i, f, c, o; tanh and sigmoid)."""
    units = recurrent.shape[0]
    sigmoid = lambda x: 1 / (1 + np.exp(-x))  # noqa: E731
    h, c = np.zeros(units), np.zeros(units)
    steps = range(len(inputs) - 1, -1, -1) if reverse else range(len(inputs))
    out = np.zeros((len(inputs), units))
    for t in steps:
        z = inputs[t] @ kernel + h @ recurrent + bias
        i, f, g, o = sigmoid(z[:units]), sigmoid(z[units:2 * units]), np.tanh(z[2 * units:3 * units]), \
            sigmoid(z[3 * units:])
        c = f * c + i * g
        h = o * np.tanh(c)
        out[t] = h
    return out


class KerasLayoutTest(unittest.TestCase):
    def test_exported_weights_reproduce_the_network(self):
        torch.manual_seed(0)
        model = train.BeatNet()
        features = np.random.default_rng(0).standard_normal((30, train.FEATURES)).astype(np.float32)
        expected = model.activations(features)
        layers = train.keras_weights(model)
        self.assertEqual(layers["bidirectional"]["forward_weights"].shape, (320, 100))
        self.assertEqual(layers["bidirectional_1"]["backward_recurrent_weights"].shape, (25, 100))
        self.assertEqual(layers["time_distributed"]["weights"].shape, (50, 3))
        hidden = features.astype(np.float64)
        for name in train.LSTM_LAYER_NAMES:
            w = layers[name]
            hidden = np.concatenate([
                keras_lstm(hidden, w["forward_weights"], w["forward_recurrent_weights"], w["forward_bias"]),
                keras_lstm(hidden, w["backward_weights"], w["backward_recurrent_weights"], w["backward_bias"],
                           reverse=True)], axis=1)
        logits = hidden @ layers["time_distributed"]["weights"] + layers["time_distributed"]["bias"]
        softmax = np.exp(logits - logits.max(axis=1, keepdims=True))
        softmax /= softmax.sum(axis=1, keepdims=True)
        np.testing.assert_allclose(softmax, expected, atol=1e-5)


class ExportTest(unittest.TestCase):
    def test_document_carries_the_weights_and_pytorchs_outputs(self):
        torch.manual_seed(1)
        model = train.BeatNet()
        with tempfile.TemporaryDirectory() as root:
            checkpoint, document = os.path.join(root, "best.pt"), os.path.join(root, "model.json")
            torch.save({"model": model.state_dict()}, checkpoint)
            features = np.random.default_rng(1).standard_normal((40, train.FEATURES)).astype(np.float32)
            np.save(os.path.join(root, "features.npy"), features)
            self.assertEqual(export_model.main([checkpoint, document, "--test-input",
                                                os.path.join(root, "features.npy"), "--test-start", "10"]), 0)
            with open(document, encoding="ascii") as source:
                test = json.load(source)["tests"][0]
        decode = lambda chunks: np.frombuffer(base64.b64decode("".join(chunks)), dtype="<f4")  # noqa: E731
        self.assertEqual(test["inputs"][0]["shape"], [30, train.FEATURES])
        np.testing.assert_array_equal(decode(test["inputs"][0]["values"]).reshape(30, -1), features[10:])
        np.testing.assert_array_equal(decode(test["outputs"][0]["values"]).reshape(30, 3),
                                      model.activations(features[10:]))

    def test_a_checkpoint_of_another_network_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            checkpoint = os.path.join(root, "other.pt")
            torch.save({"model": {"weight": torch.zeros(3)}}, checkpoint)
            self.assertEqual(export_model.main([checkpoint, os.path.join(root, "model.json")]), 1)
            self.assertFalse(os.path.exists(os.path.join(root, "model.json")))


class AverageTest(unittest.TestCase):
    def test_the_mean_of_checkpoints_is_a_checkpoint_of_the_same_network(self):
        with tempfile.TemporaryDirectory() as root:
            paths, states = [], []
            for seed in (1, 2, 3):
                torch.manual_seed(seed)
                states.append(train.BeatNet().state_dict())
                paths.append(os.path.join(root, f"{seed}.pt"))
                torch.save({"model": states[-1], "epoch": seed}, paths[-1])
            mean = os.path.join(root, "mean.pt")
            self.assertEqual(average_checkpoints.main(["--out", mean, *paths]), 0)
            averaged = train.checkpoint_weights(mean)
            for key, value in averaged.items():
                torch.testing.assert_close(value, (states[0][key] + states[1][key] + states[2][key]) / 3)
            export_model.load_model(mean)

            other = os.path.join(root, "other.pt")
            torch.save({"model": {"weight": torch.zeros(3)}}, other)
            with self.assertRaises(SystemExit), contextlib.redirect_stderr(io.StringIO()):
                average_checkpoints.main(["--out", os.path.join(root, "bad.pt"), paths[0], other])
            self.assertFalse(os.path.exists(os.path.join(root, "bad.pt")))


class ImportTest(unittest.TestCase):
    def test_an_exported_document_imports_to_the_same_network(self):
        torch.manual_seed(2)
        model = train.BeatNet()
        features = np.random.default_rng(2).standard_normal((25, train.FEATURES)).astype(np.float32)
        with tempfile.TemporaryDirectory() as root:
            checkpoint, document = os.path.join(root, "a.pt"), os.path.join(root, "model.json")
            torch.save({"model": model.state_dict()}, checkpoint)
            np.save(os.path.join(root, "features.npy"), features)
            self.assertEqual(export_model.main([checkpoint, document, "--test-input",
                                                os.path.join(root, "features.npy"), "--neither-bias", "0.3",
                                                "--downbeat-bias", "0.5"]), 0)
            imported = os.path.join(root, "b.pt")
            self.assertEqual(import_model.main([document, imported, "--neither-bias", "-0.3",
                                                "--downbeat-bias", "-0.5"]), 0)
            np.testing.assert_allclose(export_model.load_model(imported).activations(features),
                                       model.activations(features), atol=1e-6)

    def test_a_damaged_document_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            document = os.path.join(root, "model.json")
            with open(document, "w", encoding="ascii") as out:
                json.dump({"trainable_params": {"bidirectional": {"forward_weights": ["AAAA"]}}}, out)
            self.assertEqual(import_model.main([document, os.path.join(root, "b.pt")]), 1)
            self.assertFalse(os.path.exists(os.path.join(root, "b.pt")))


class ChunkWeightTest(unittest.TestCase):
    def test_meter_and_source_weights_scale_the_draw(self):
        tracks = [type("T", (), {"meter": m, "source": s, "__len__": lambda self, n=n: n})()
                  for m, s, n in [(4, "groove", 100), (3, "generated", 100), (4, "generated", 200)]]
        np.testing.assert_allclose(train.chunk_probabilities(tracks), [0.25, 0.25, 0.5])
        np.testing.assert_allclose(train.chunk_probabilities(tracks, {3: 2.0}, {"generated": 3.0}),
                                   np.array([100, 600, 600]) / 1300)
        for track, tempo in zip(tracks, (70.0, 90.0, 0.0)):
            track.tempo = tempo
        np.testing.assert_allclose(train.chunk_probabilities(tracks, slow_weight=(80.0, 3.0)),
                                   np.array([300, 100, 200]) / 600)

    def test_short_files_cut_only_their_own_group_short(self):
        tracks = [type("T", (), {"meter": 4, "source": "groove", "__len__": lambda self, n=n: n,
                                 "features": np.full((n, train.FEATURES), n, np.float32),
                                 "labels": np.arange(n), "weights": np.ones(n, np.float32)})()
                  for n in (40, 60, 300)]
        rng = np.random.default_rng(3)
        groups = train.sample_batch(tracks, rng, 32, 100, grouped=True)
        self.assertEqual(sorted(g[0].shape[1] for g in groups), [40, 100])
        self.assertEqual(sum(g[0].shape[0] for g in groups), 32)
        for features, labels, weights in groups:
            for row in range(features.shape[0]):
                n = int(features[row, 0, 0])        # every frame holds its file's length
                self.assertTrue(bool((features[row] == n).all()))
                self.assertEqual(features.shape[1], 100 if n == 300 else 40)
                start = int(labels[row, 0])         # a contiguous piece of that file's frames
                np.testing.assert_array_equal(labels[row].numpy(), np.arange(start, start + features.shape[1]))
        (only,) = train.sample_batch(tracks, rng, 32, 100)
        self.assertEqual(only[0].shape, (32, 40, train.FEATURES))

    def test_weight_arguments_must_be_positive(self):
        for text in ("3=0", "3=-1", "3=nan", "3", "x=1"):
            with self.subTest(text=text), self.assertRaises(SystemExit), \
                    contextlib.redirect_stderr(io.StringIO()):
                train.parse_args(["--data", "d", "--features", "f", "--out", "o", "--meter-weight", text])


def make_random_dataset(root: str) -> tuple:
    """Random features with a periodic beat annotation: 3 training and 1 validation file."""
    rng = np.random.default_rng(0)
    features_root = os.path.join(root, "features")
    os.makedirs(features_root)
    rows = []
    for index, (split, frames) in enumerate([("train", 700), ("train", 450), ("train", 900), ("validation", 500)]):
        track_id = f"file{index}"
        os.makedirs(os.path.join(root, split), exist_ok=True)
        np.save(os.path.join(features_root, track_id + ".npy"),
                rng.standard_normal((frames, train.FEATURES)).astype(np.float32))
        times = np.arange(0.2, frames / 100, 0.5)
        annotations.write_annotations(os.path.join(root, split, track_id + ".beats"),
                                      [(t, k % 4 + 1) for k, t in enumerate(times)])
        rows.append({"id": track_id, "split": split, "annotations": f"{split}/{track_id}.beats"})
    with open(os.path.join(root, "manifest.csv"), "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=["id", "split", "annotations"])
        writer.writeheader()
        writer.writerows(rows)
    return root, features_root


class SmokeRunTest(unittest.TestCase):
    def run_training(self, data, features, out, epochs, restart=False, extra=()):
        arguments = ["--data", data, "--features", features, "--out", out, "--epochs", str(epochs),
                     "--batches-per-epoch", "2", "--batch-size", "2", "--chunk-frames", "300", "--threads", "1",
                     "--lr-drop-at", "1", "--lr-drop-factor", "0.5", "--snapshot-every", "1", *extra]
        args = train.parse_args(arguments + (["--restart"] if restart else []))
        return train.train(args)

    def test_an_interrupted_run_resumes_to_the_same_weights(self):
        with tempfile.TemporaryDirectory() as root:
            data, features = make_random_dataset(root)
            straight, split_run = os.path.join(root, "straight"), os.path.join(root, "split")
            self.run_training(data, features, straight, 2)
            self.run_training(data, features, split_run, 1)
            record = self.run_training(data, features, split_run, 2)
            self.assertEqual(record["epoch"], 2)
            for name in ("checkpoint.pt", "best.pt", "history.jsonl", "snapshots/epoch-001.pt",
                         "snapshots/epoch-002.pt"):
                self.assertTrue(os.path.exists(os.path.join(split_run, name)))
            with open(os.path.join(split_run, "history.jsonl"), encoding="utf-8") as log:
                self.assertEqual([json.loads(line)["lr"] for line in log], [1e-3, 5e-4])
            a = torch.load(os.path.join(straight, "checkpoint.pt"))["model"]
            b = torch.load(os.path.join(split_run, "checkpoint.pt"))["model"]
            for key in a:
                torch.testing.assert_close(a[key], b[key], rtol=0, atol=0)

    def test_a_new_run_can_start_from_the_weights_of_another(self):
        with tempfile.TemporaryDirectory() as root:
            data, features = make_random_dataset(root)
            first, second = os.path.join(root, "first"), os.path.join(root, "second")
            self.run_training(data, features, first, 1)
            source = os.path.join(first, "snapshots", "epoch-001.pt")
            self.run_training(data, features, second, 1, extra=["--init-from", source, "--lr", "1e-9",
                                                                 "--unannotated-edges", "--grouped-batches"])
            a = torch.load(source)["model"]
            b = torch.load(os.path.join(second, "checkpoint.pt"))["model"]
            for key in a:
                torch.testing.assert_close(a[key], b[key], rtol=0, atol=1e-6)

    def test_missing_features_are_reported(self):
        with tempfile.TemporaryDirectory() as root:
            data, features = make_random_dataset(root)
            os.remove(os.path.join(features, "file1.npy"))
            self.assertEqual(train.main(["--data", data, "--features", features, "--out",
                                         os.path.join(root, "run"), "--epochs", "1"]), 1)


if __name__ == "__main__":
    unittest.main()

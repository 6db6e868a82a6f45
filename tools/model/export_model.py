#!/usr/bin/python3
"""Write a trained network as the model document the analysis library embeds.

    /usr/bin/python3 tools/model/export_model.py RUN/best.pt analysis/data/beat_model.json \\
        --test-input /work/modeldata/features/<id>.npy [--test-frames 500] [--test-start 1000]

The checkpoint may be best.pt, checkpoint.pt or a snapshot of train.py. The
document's test case is a stretch of real features (--test-input, frames x 320)
with the outputs PyTorch computes for it; the export also runs the document
writer's own NumPy forward pass over the same frames and refuses to write when
the two disagree by more than 1e-5, which would mean the weights went into the
document in the wrong layout. Without --test-input the test frames are generated.
"""

from __future__ import annotations

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_placeholder_model  # noqa: E402
import model_document  # noqa: E402
import train  # noqa: E402

import torch  # noqa: E402  (after train, which sets the BLAS thread count)

LAYOUT_TOLERANCE = 1e-5


def weights_in_document_order(model: train.BeatNet) -> list:
    """The parameters in the order Keras's get_weights() gives them for this network."""
    layers = train.keras_weights(model)
    weights = []
    for name in train.LSTM_LAYER_NAMES:
        for direction in ("forward", "backward"):
            layer = layers[name]
            weights += [layer[f"{direction}_weights"], layer[f"{direction}_recurrent_weights"],
                        layer[f"{direction}_bias"]]
    dense = layers[train.DENSE_LAYER_NAME]
    return weights + [dense["weights"], dense["bias"]]


def load_model(checkpoint_path: str) -> train.BeatNet:
    model = train.BeatNet()
    model.load_state_dict(train.checkpoint_weights(checkpoint_path))
    model.eval()
    return model


def shift_neither_bias(model: train.BeatNet, shift: float) -> None:
    """Adds `shift` to the dense bias of class 2 (neither): every frame's beat and
    downbeat probabilities fall by about the factor e^shift against "neither".

    The decoder weighs a beat state by the beat probability and any other state by
    the "neither" probability divided by 39, so this one number sets how much
    evidence a beat needs: too little and off-beats become beats (twice the tempo),
    too much and weak beats are skipped (half the tempo). It is chosen on the
    validation files through the complete analysis (select_model.py).
    """
    with torch.no_grad():
        model.dense.bias[train.NEITHER] += shift


def shift_downbeat_bias(model: train.BeatNet, shift: float) -> None:
    """Adds `shift` to the dense bias of class 1 (downbeat).

    The decoder's bar lengths compete through the downbeat probability: a bar of 3
    passes a downbeat state every third beat, a bar of 4 every fourth, so wherever
    the network is unsure of the downbeat the longer bar is the cheaper path, and
    3/4 pieces come out in bars of 4. A small positive shift evens that out; it is
    chosen with the class-2 shift (select_model.py).
    """
    with torch.no_grad():
        model.dense.bias[train.DOWNBEAT] += shift


def export(checkpoint_path: str, output_path: str, test_input: np.ndarray, neither_bias: float = 0.0,
           downbeat_bias: float = 0.0) -> float:
    """Writes the document; returns the largest PyTorch/NumPy output difference."""
    model = load_model(checkpoint_path)
    shift_neither_bias(model, neither_bias)
    shift_downbeat_bias(model, downbeat_bias)
    weights = weights_in_document_order(model)
    test_input = np.ascontiguousarray(test_input, dtype=np.float32)
    torch_output = model.activations(test_input)
    numpy_output = model_document.predict(weights, test_input)
    deviation = float(np.max(np.abs(torch_output - numpy_output)))
    if deviation > LAYOUT_TOLERANCE:
        raise ValueError(f"the document's forward pass differs from PyTorch's by {deviation:.2e}")
    partial = output_path + ".partial"
    model_document.write_model_document(partial, weights, test_input, torch_output)
    os.replace(partial, output_path)
    return deviation


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("checkpoint")
    parser.add_argument("output")
    parser.add_argument("--test-input", help="a feature array (.npy, frames x 320) to take the test frames from")
    parser.add_argument("--test-frames", type=int, default=500)
    parser.add_argument("--test-start", type=int, default=0, help="first test frame within --test-input")
    parser.add_argument("--neither-bias", type=float, default=0.0,
                        help="added to the output bias of class 2 (see shift_neither_bias)")
    parser.add_argument("--downbeat-bias", type=float, default=0.0,
                        help="added to the output bias of class 1 (see shift_downbeat_bias)")
    args = parser.parse_args(argv)
    if args.test_frames < 1 or args.test_start < 0:
        parser.error("--test-frames must be at least 1 and --test-start at least 0")
    try:
        if args.test_input:
            features = np.load(args.test_input)
            if features.ndim != 2 or features.shape[1] != model_document.NUM_FEATURES:
                raise ValueError(f"{args.test_input}: expected frames x {model_document.NUM_FEATURES}, "
                                 f"got {features.shape}")
            test_input = features[args.test_start:args.test_start + args.test_frames]
            if len(test_input) == 0:
                raise ValueError(f"{args.test_input} has no frames from {args.test_start} on")
        else:
            random = np.random.RandomState(make_placeholder_model.DEFAULT_SEED)
            test_input = make_placeholder_model.generated_features(random, args.test_frames)
        deviation = export(args.checkpoint, args.output, test_input, args.neither_bias, args.downbeat_bias)
    except (OSError, ValueError, RuntimeError, KeyError) as error:
        print(f"export_model: {error}", file=sys.stderr)
        return 1
    print(f"wrote {args.output} (test case of {len(test_input)} frames; NumPy and PyTorch agree within "
          f"{deviation:.1e})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

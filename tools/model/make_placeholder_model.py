#!/usr/bin/env python3
"""Writes a model document of the network's exact form with generated weights.

Until the trained model is committed (analysis/data/beat_model.json), the build
embeds the document this script writes with its default seed. Its weights are
untrained: the activations it yields have no musical meaning. Tests also use it
with other seeds and longer test cases as fixtures whose expected outputs come
from the numpy forward pass of model_document.py.

    make_placeholder_model.py OUTPUT [--seed N] [--test-frames N]

The same arguments always give the same document: the weights come from
numpy's legacy RandomState, whose stream for a given seed never changes.
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_document  # noqa: E402

DEFAULT_SEED = 20240611
DEFAULT_TEST_FRAMES = 32


def generated_weights(random):
    """Weights in Keras layout, scaled like Keras's initialisers so that the
    gates neither saturate nor vanish (the recurrence then matters)."""
    weights = []
    for shape in model_document.weight_shapes():
        if len(shape) == 2:
            limit = np.sqrt(6.0 / (shape[0] + shape[1]))
            if shape[0] == model_document.UNITS and shape[1] == 4 * model_document.UNITS:
                limit = 0.5  # recurrent kernel: strong enough to carry state
            weights.append(random.uniform(-limit, limit, size=shape))
        else:
            bias = random.uniform(-0.1, 0.1, size=shape)
            if shape[0] == 4 * model_document.UNITS:
                bias[model_document.UNITS:2 * model_document.UNITS] += 1.0  # forget gate, as unit_forget_bias
            weights.append(bias)
    return weights


def generated_features(random, frames):
    """Feature-like frames: log bands around 0 to 1.5 that drift slowly, and
    their positive differences."""
    half = model_document.NUM_FEATURES // 2
    drift = np.cumsum(random.normal(0.0, 0.15, size=(frames, half)), axis=0)
    bands = 0.75 + 0.5 * np.tanh(drift) + random.uniform(-0.25, 0.25, size=(frames, half))
    differences = np.maximum(np.diff(bands, axis=0, prepend=bands[:1]), 0.0)
    return np.concatenate([bands, differences], axis=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--test-frames", type=int, default=DEFAULT_TEST_FRAMES)
    args = parser.parse_args()
    if args.test_frames < 1:
        parser.error("--test-frames must be at least 1")

    random = np.random.RandomState(args.seed)
    weights = generated_weights(random)
    features = generated_features(random, args.test_frames)
    model_document.write_model_document(args.output, weights, features)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A model document back as a PyTorch checkpoint, the inverse of export_model.py.

    /usr/bin/python3 import_model.py analysis/data/beat_model.json model.pt --neither-bias -0.2

The checkpoint holds the document's weights (each LSTM direction's bias as
bias_ih, with bias_hh zero: the network only ever uses their sum), so that
train.py --init-from can go on training the model a build carries, and
export_model.py can export it again. The bias options add to the output biases
as export_model.py's do; give the negated shifts of the export to undo them.
"""

import argparse
import json
import sys

import numpy as np
import torch

import export_model
import model_document
import train


def model_from_weights(weights) -> train.BeatNet:
    """A BeatNet holding `weights` (Keras layout, get_weights() order)."""
    weights = model_document.checked_weights(weights)
    model = train.BeatNet()
    with torch.no_grad():
        for layer, lstm in enumerate(model.lstms):
            arrays = weights[6 * layer:6 * layer + 6]
            for offset, suffix in ((0, ""), (3, "_reverse")):
                kernel, recurrent_kernel, bias = arrays[offset:offset + 3]
                getattr(lstm, f"weight_ih_l0{suffix}").copy_(torch.from_numpy(np.ascontiguousarray(kernel.T)))
                getattr(lstm, f"weight_hh_l0{suffix}").copy_(
                    torch.from_numpy(np.ascontiguousarray(recurrent_kernel.T)))
                getattr(lstm, f"bias_ih_l0{suffix}").copy_(torch.from_numpy(bias))
                getattr(lstm, f"bias_hh_l0{suffix}").zero_()
        model.dense.weight.copy_(torch.from_numpy(np.ascontiguousarray(weights[-2].T)))
        model.dense.bias.copy_(torch.from_numpy(weights[-1]))
    model.eval()
    return model


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("document")
    parser.add_argument("checkpoint")
    parser.add_argument("--neither-bias", type=float, default=0.0, help="added to the output bias of class 2")
    parser.add_argument("--downbeat-bias", type=float, default=0.0, help="added to the output bias of class 1")
    args = parser.parse_args(argv)
    try:
        with open(args.document, encoding="ascii") as source:
            model = model_from_weights(model_document.document_weights(json.load(source)))
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"import_model: {args.document}: {error}", file=sys.stderr)
        return 1
    export_model.shift_neither_bias(model, args.neither_bias)
    export_model.shift_downbeat_bias(model, args.downbeat_bias)
    torch.save({"model": model.state_dict()}, args.checkpoint)
    print(f"wrote {args.checkpoint}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

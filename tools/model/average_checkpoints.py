#!/usr/bin/python3
"""The mean of the weights of several checkpoints of one network, as a new checkpoint.

    /usr/bin/python3 tools/model/average_checkpoints.py --out mean.pt \\
        RUN/snapshots/epoch-005.pt RUN/snapshots/epoch-006.pt OTHER/snapshots/epoch-005.pt

Snapshots of runs that start from the same weights lie close together, and their mean
often decodes better than any one of them: the epoch-to-epoch swings of a small
learning rate average out. The result is an ordinary checkpoint for select_model.py,
export_model.py and train.py --init-from.
"""

import argparse
import os
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import export_model  # noqa: E402
import train  # noqa: E402


def average(states: list) -> dict:
    """The element-wise mean of state dicts of the same network."""
    return {key: (sum(state[key].double() for state in states) / len(states)).to(value.dtype)
            for key, value in states[0].items()}


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="checkpoint to write")
    parser.add_argument("checkpoints", nargs="+")
    args = parser.parse_args(argv)
    try:   # each must load as the network the analysis runs
        mean = average([export_model.load_model(path).state_dict() for path in args.checkpoints])
    except RuntimeError as error:
        sys.exit(f"average_checkpoints: {error}")
    train.save_atomically({"model": mean, "averaged_from": [os.path.abspath(p) for p in args.checkpoints]},
                          args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())

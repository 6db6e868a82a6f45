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

import train  # noqa: E402


def average(states: list) -> dict:
    """The element-wise mean of state dicts with the same keys and shapes."""
    if not states:
        raise ValueError("nothing to average")
    first = states[0]
    for state in states[1:]:
        if state.keys() != first.keys() or any(state[k].shape != first[k].shape for k in first):
            raise ValueError("the checkpoints hold different networks")
    return {key: (sum(state[key].double() for state in states) / len(states)).to(first[key].dtype)
            for key in first}


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="checkpoint to write")
    parser.add_argument("checkpoints", nargs="+")
    args = parser.parse_args(argv)
    try:
        mean = average([train.checkpoint_weights(path) for path in args.checkpoints])
        train.BeatNet().load_state_dict(mean)          # the network the analysis runs, nothing else
    except (ValueError, RuntimeError) as error:
        sys.exit(f"average_checkpoints: {error}")
    train.save_atomically({"model": mean, "averaged_from": [os.path.abspath(p) for p in args.checkpoints]},
                          args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())

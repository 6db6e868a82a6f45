#!/usr/bin/env python3
"""Writes the analysis filterbank document: triangular bands on a logarithmic
frequency grid for the three spectrum sizes of the feature front end.

Group "0", "1", "2" serve the 1024-, 2048- and 4096-point spectra at 44100 Hz
with 3, 6 and 12 bands per octave. Band centres are the distinct rounded bins
of 440 Hz * 2^(k/B); each band is a triangle from the previous centre to the
next one, over the bins strictly between them, scaled to sum to 1.

    make_filterbank.py OUTPUT          write the document
    make_filterbank.py --check FILE    exit 1 unless FILE equals the document
"""

import argparse
import json
import math
import struct
import sys

SAMPLE_RATE = 44100.0
REFERENCE_HZ = 440.0

# (fft size, bands per octave, number of bands, bin of the first centre)
GROUPS = [
    (1024, 3, 22, 1),
    (2048, 6, 46, 1),
    (4096, 12, 92, 3),
]


def to_float32(value):
    """The value rounded to single precision, as the double that holds it."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def centre_grid(fft_size, bands_per_octave, first_bin, count):
    """The first count + 1 distinct grid bins from first_bin on (the extra one
    closes the last band)."""
    bin_width = SAMPLE_RATE / fft_size
    grid = []
    k = -10 * bands_per_octave * 20  # far below bin 0
    while len(grid) < count + 1:
        b = int(round(REFERENCE_HZ * 2.0 ** (k / bands_per_octave) / bin_width))
        if b >= first_bin and (not grid or b != grid[-1]):
            grid.append(b)
        k += 1
    return grid


def band_weights(start, centre, stop):
    """Triangle over the bins start + 1 ... stop - 1, peaking at centre, summing to 1."""
    bins = range(start + 1, stop)
    raw = [(k - start) / (centre - start) if k <= centre else (stop - k) / (stop - centre) for k in bins]
    total = sum(raw)
    return {k: to_float32(w / total) for k, w in zip(bins, raw)}


def build_document():
    document = {}
    for group, (fft_size, bands_per_octave, count, first_bin) in enumerate(GROUPS):
        grid = centre_grid(fft_size, bands_per_octave, first_bin, count)
        bands = {}
        for j in range(count):
            centre = grid[j]
            start = grid[j - 1] if j > 0 else centre - 1
            stop = grid[j + 1]
            bands[str(j)] = {str(k): w for k, w in band_weights(start, centre, stop).items()}
        document[str(group)] = bands
    return document


def render(document):
    # Keys in text order ("10" before "9"), two-space indent, CR LF line ends.
    text = json.dumps(document, indent=2, sort_keys=True)
    return text.replace("\n", "\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare FILE with the document instead of writing it")
    parser.add_argument("file")
    args = parser.parse_args()

    text = render(build_document())
    if args.check:
        with open(args.file, "r", encoding="ascii", newline="") as existing:
            if existing.read() != text:
                print(f"{args.file} differs from the generated filterbank document", file=sys.stderr)
                return 1
        return 0

    with open(args.file, "w", encoding="ascii", newline="") as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

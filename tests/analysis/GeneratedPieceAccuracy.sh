#!/usr/bin/env bash
# Beat accuracy on music the network never trained on: make_test_piece.py
# composes 30 s of 4/4 pop from a seed outside the training range, fluidsynth
# renders it through a small soundfont, and analysis_bench must find its beats
# with an F-measure of at least 0.9.
#
#     GeneratedPieceAccuracy.sh <python> <tools/model folder> <analysis_bench> <work folder>
set -euo pipefail
python=$1 tools=$2 bench=$3 work=$4

rm -rf "$work"
mkdir -p "$work"
"$python" "$tools/make_test_piece.py" --out "$work" --seed 900001 --seconds 30 \
    --style pop --meter 4 --curve steady
"$python" "$tools/evaluate.py" "$work" --bench "$bench" --min-f 0.9

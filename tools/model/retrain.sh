#!/usr/bin/env bash
# Makes the beat model of the build again from nothing:
#
#   bash tools/model/retrain.sh [DATA_FOLDER] [GROOVE_FOLDER]
#
# (defaults /work/modeldata and /work/shared/data/groove-midi). Every step
# resumes where an interrupted run stopped, so the same command simply goes on.
# About four hours on an 8-core machine without a GPU, most of it training; see
# MODEL.md for what each step does and what it costs.
#
#   1. the default data set (10 h of composed pieces), its features, and run a:
#      20 epochs from random weights;
#   2. the data set grown to 20 h of composed pieces, its features, and run n:
#      run a's epoch 20 trained on for 6 epochs with an uninformative target
#      outside the annotated beats;
#   3. run n's epochs 4 to 6 compared through the complete C++ analysis on the
#      validation split with small output-bias shifts, the best written to
#      analysis/data/beat_model.json.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
data=${1:-/work/modeldata}
groove=${2:-/work/shared/data/groove-midi}
runs=$data/runs
python=/usr/bin/python3

bash "$here/install-training-deps.sh"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" --target dump_features -j "$(nproc)"

meters=(--meter-weight 3=2 --meter-weight 2=1.5 --meter-weight 5=1.5 --meter-weight 6=1.5 --meter-weight 7=1.5)
common=(--data "$data" --features "$data/features" --snapshot-every 1 --threads 2
        --batch-size 64 --chunk-frames 1500 "${meters[@]}")

# 1. Run a on the default data set. Its chunks are drawn from that set's file
#    list, so it must be trained before the set grows.
if [ ! -e "$runs/a/snapshots/epoch-020.pt" ]; then
    "$python" "$here/make_dataset.py" --out "$data" --groove "$groove"
    "$python" "$here/make_features.py" --data "$data"
    "$python" "$here/train.py" --out "$runs/a" "${common[@]}" --seed 1 --lr 3e-3 --epochs 20 \
        --lr-drop-at 17 --lr-drop-at 21
fi

# 2. Run n on the grown data set.
"$python" "$here/make_dataset.py" --out "$data" --groove "$groove" --generated-hours 20
"$python" "$here/make_features.py" --data "$data"
"$python" "$here/train.py" --out "$runs/n" "${common[@]}" --seed 22 --lr 9e-4 --lr-drop-at 8 --epochs 6 \
    --unannotated-edges --init-from "$runs/a/snapshots/epoch-020.pt"

# 3. Selection and export; the document's test case comes from a test file.
"$python" "$here/select_model.py" --data "$data" --work "$data/selection-n" --threads 4 \
    "$runs"/n/snapshots/epoch-00[4-6].pt --neither-bias 0.2 --neither-bias 0.4 --downbeat-bias 1 --downbeat-bias 2 \
    --out "$root/analysis/data/beat_model.json" --test-input "$data/features/gen-200000.npy" \
    --test-frames 100

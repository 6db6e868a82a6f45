#!/usr/bin/env bash
# Makes the beat model of the build again from nothing:
#
#   bash tools/model/retrain.sh [DATA_FOLDER] [GROOVE_FOLDER]
#
# (defaults /work/modeldata and /work/shared/data/groove-midi). Every step
# resumes where an interrupted run stopped, so the same command simply goes on.
# About six hours on an 8-core machine without a GPU, most of it training; see
# MODEL.md for what each step does and what it costs.
#
#   1. the default data set (10 h of composed pieces), its features, and run a:
#      20 epochs from random weights;
#   2. the data set grown to 20 h of composed pieces, its features, and run n:
#      run a's epoch 20 trained on for 6 epochs with an uninformative target
#      outside the annotated beats;
#   3. run v: run n's epoch 6 trained on for 6 epochs with slow pieces drawn more
#      often and the off-beat frames weighted;
#   4. the mean of the weights of run n's epoch 6 and run v's epoch 6, with the
#      output-bias shifts 0.2 (class 2) and 2 (class 1), scored through the
#      complete C++ analysis on the validation split and written to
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

# 3. Run v from run n's epoch 6: longer chunks in batches grouped by length, slow
#    pieces drawn 2.5 times as often, the frames between two beats weighted 4.
"$python" "$here/train.py" --out "$runs/v" --data "$data" --features "$data/features" --snapshot-every 1 \
    --threads 2 --batch-size 32 --chunk-frames 3000 --grouped-batches "${meters[@]}" --seed 46 --lr 5e-4 \
    --lr-drop-at 4 --epochs 6 --unannotated-edges --slow-weight 85=2.5 --offbeat-weight 4 \
    --init-from "$runs/n/snapshots/epoch-006.pt"

# 4. The mean of the two, scored and exported; the test case comes from a test file.
"$python" "$here/average_checkpoints.py" --out "$runs/mean-n6-v6.pt" \
    "$runs/n/snapshots/epoch-006.pt" "$runs/v/snapshots/epoch-006.pt"
"$python" "$here/select_model.py" --data "$data" --work "$data/selection" --threads 4 \
    "$runs/mean-n6-v6.pt" --neither-bias 0.2 --downbeat-bias 2 \
    --out "$root/analysis/data/beat_model.json" --test-input "$data/features/gen-200000.npy" \
    --test-frames 100

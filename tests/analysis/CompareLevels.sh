#!/usr/bin/env bash
# Analyses the audio files of a folder (and its subfolders) at the best
# processor level and at the generic level in one analysis_bench run, and
# compares the two with compare_levels.py (its options follow the folder).
#
#     CompareLevels.sh <python> <tools/model folder> <analysis_bench> <folder> [compare_levels options]
set -euo pipefail
python=$1 tools=$2 bench=$3 folder=$4
shift 4

mapfile -t files < <(find "$folder" -name '*.wav' | sort)
"$bench" --levels best,0 "${files[@]}" > "$folder/levels.jsonl"
"$python" "$tools/compare_levels.py" "$folder/levels.jsonl" "$@"

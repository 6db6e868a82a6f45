#!/usr/bin/env bash
# Installs the Debian packages needed to generate the training data, train the
# beat model and evaluate it. Idempotent: does nothing when all are present.
# (The CI accuracy test needs far less; scripts/install-deps.sh covers that.)
set -euo pipefail

packages=(
    python3 python3-numpy python3-scipy python3-torch
    # Debian's torch calls the system BLAS: OpenBLAS trains the LSTMs 3-4 times faster than the reference one
    libopenblas0-pthread
    python3-mido python3-soundfile python3-mir-eval
    fluidsynth ffmpeg lame
    # noise as users make it, for the pulse evidence's negatives (pulse_evidence.py)
    sox
    # a reading voice, for the sounds made of irregular events (pulse_evidence.py irregular)
    espeak-ng
    # soundfonts: several timbre sets so the model does not learn one synthesiser
    fluid-soundfont-gm timgm6mb-soundfont
    musescore-general-soundfont musescore-general-soundfont-small
    fluidr3mono-gm-soundfont csound-soundfont opl3-soundfont
    # drum kits recorded from real drums: two multi-sampled SF2 kits and the hydrogen sample kits
    avldrums.lv2-soundfont hydrogen-drumkits
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is already installed it does not touch apt at all.
set -euo pipefail

packages=(
    # toolchain and test frameworks; QEMU's user mode runs the primitive tests
    # on emulated processors (the instruction-set audit reads objdump of binutils)
    build-essential cmake pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev qemu-user
    # analysis library
    libeigen3-dev nlohmann-json3-dev
    # application framework and the system libraries it links
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libpng-dev libjpeg-dev zlib1g-dev
    fonts-dejavu-core
    # compressed formats (mp3, wma) and the tools that make test fixtures
    libmpg123-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
    # GUI tests and end-to-end runs without a display
    xvfb xauth x11-utils xdotool imagemagick
    # model tooling and the accuracy test (rendering MIDI to audio)
    python3 python3-numpy python3-scipy python3-soundfile python3-mir-eval python3-mido
    fluidsynth fluid-soundfont-gm timgm6mb-soundfont
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs what is needed, builds the application (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"

app=build/release/app/BeatAnalyser
if [ -x "$app" ]; then
    exec "$app"
fi
echo "The libraries are built; the application itself does not exist yet."

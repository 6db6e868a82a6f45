#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   1. a Release build of the whole project (libraries, application, benchmarks)
#      with all tests, the GUI tests under a virtual display;
#   2. a build of the libraries and their tests under AddressSanitizer and
#      UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRV_SANITIZE=address,undefined -DTRV_BUILD_APP=OFF -DTRV_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

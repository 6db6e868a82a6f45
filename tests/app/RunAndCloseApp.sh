#!/usr/bin/env bash
# RunAndCloseApp.sh <BeatAnalyser> <send_close_request> <screenshot folder>
#
# Starts the application twice on the X display (give it one of its own), waits for both
# windows, takes a screenshot of the screen, then closes each window the way a window manager
# does and expects each process to end by itself with exit code 0. send_close_request --hold
# stands in for the window manager that a bare display lacks.
set -euo pipefail

app=$1
send_close_request=$2
screenshots=$3
title="Tavrin 4.2.2"
mkdir -p "$screenshots"

pids=()
holder=
cleanup() {
    for pid in "${pids[@]}" $holder; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

exec 3< <("$send_close_request" --hold)
holder=$!
read -r -t 10 ready <&3
if [ "$ready" != ready ]; then
    echo "could not create the window-manager atoms" >&2
    exit 1
fi

window_of() { # the window whose _NET_WM_PID is the given process
    for window in $(xdotool search --name "^${title}\$" 2>/dev/null); do
        if [ "$(xdotool getwindowpid "$window" 2>/dev/null)" = "$1" ]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

wait_for_window() {
    for _ in $(seq 1 150); do
        if window_of "$1"; then
            return 0
        fi
        if ! kill -0 "$1" 2>/dev/null; then
            echo "the application (pid $1) ended before its window appeared" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "no window titled '$title' for pid $1" >&2
    return 1
}

exit_code=
wait_for_exit() { # sets exit_code, or fails after 20 s
    for _ in $(seq 1 200); do
        if ! kill -0 "$1" 2>/dev/null; then
            exit_code=0
            wait "$1" || exit_code=$?
            return 0
        fi
        sleep 0.1
    done
    echo "pid $1 did not end after its window was closed" >&2
    return 1
}

# Two starts, two independent windows: no single-instance rule.
"$app" &
pids+=($!)
"$app" &
pids+=($!)

windows=()
for pid in "${pids[@]}"; do
    windows+=("$(wait_for_window "$pid")")
done
echo "windows: ${windows[*]}"

sleep 1 # let both paint
import -window root "$screenshots/app-started.png"

for i in "${!pids[@]}"; do
    "$send_close_request" "${windows[$i]}"
    wait_for_exit "${pids[$i]}"
    echo "pid ${pids[$i]} exited with $exit_code"
    if [ "$exit_code" != 0 ]; then
        exit 1
    fi
done
pids=()

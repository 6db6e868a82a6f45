#!/usr/bin/env bash
# analysis_bench's command line: --help and a missing file list print the
# usage instead of analysing anything; every file's line is printed, and the
# exit status says whether any file's status was not "ok".
#
#     AnalysisBenchCommandLine.sh <python> <analysis_bench> <work folder>
set -uo pipefail
python=$1 bench=$2 work=$3
failures=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Runs the bench; sets status, out and err.
run() { "$bench" "$@" > "$work/out" 2> "$work/err"; status=$?; out=$(cat "$work/out"); err=$(cat "$work/err"); }

rm -rf "$work" && mkdir -p "$work"

# Eight seconds of clicks at 120 bpm, a louder one on every fourth beat.
"$python" - "$work/clicks.wav" <<'PY'
import struct, sys, wave
rate, samples = 44100, [0] * (8 * 44100)
for beat in range(16):
    start = beat * rate // 2
    for i in range(400):
        samples[start + i] = int((20000 if beat % 4 == 0 else 9000) * (1 - i / 400) * (1 if i % 20 < 10 else -1))
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(rate)
    out.writeframes(struct.pack("<%dh" % len(samples), *samples))
PY

run --help
[ "$status" -eq 0 ] || fail "--help exits with $status"
[[ "$out" == usage:* ]] || fail "--help prints no usage: $out"

run
[ "$status" -eq 2 ] || fail "no arguments exit with $status"
[[ "$err" == usage:* ]] || fail "no arguments print no usage: $err"

run --threads
[ "$status" -eq 2 ] || fail "--threads without a count exits with $status"
run --frobnicate "$work/clicks.wav"
[ "$status" -eq 2 ] || fail "an unknown option exits with $status"
[ -z "$out" ] || fail "a usage error analysed something: $out"

run "$work/clicks.wav"
[ "$status" -eq 0 ] || fail "an analysed file exits with $status: $err"
[[ "$out" == *'"status":"ok"'* ]] || fail "the click track is not ok: $out"

# A file that is not there comes after a good one, and before another.
run --threads 2 "$work/clicks.wav" "$work/missing.wav" -- "$work/clicks.wav"
[ "$status" -eq 1 ] || fail "a file that cannot be read exits with $status"
[ "$(grep -c '"status":"ok"' "$work/out")" -eq 2 ] || fail "not every good file's line was printed: $out"
grep -q '"status":"unreadable"' "$work/out" || fail "the missing file's line was not printed: $out"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"

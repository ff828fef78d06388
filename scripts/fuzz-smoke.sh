#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly on its seed
# corpus. Prints "PASSED FAILED" on its last line.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-15}
if ! CXX=clang++-14 CC=clang-14 cmake -S . -B build-fuzz -G Ninja -DTIDEWIRE_BUILD_FUZZ=ON -DTIDEWIRE_BUILD_UI=OFF \
     -DTIDEWIRE_BUILD_DESKTOP=OFF -DTIDEWIRE_BUILD_TESTS=OFF -DTIDEWIRE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null \
   || ! cmake --build build-fuzz --target fuzzers >/dev/null; then
  echo "fuzz build failed"
  echo "0 1"
  exit 1
fi
passed=0
failed=0
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  seeds="fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] || seeds=""
  if "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 "$work" ${seeds:+$seeds} >"$work.log" 2>&1; then
    echo "ok   fuzz $name (${seconds}s)"
    passed=$((passed + 1))
  else
    echo "FAIL fuzz $name"; tail -40 "$work.log"
    failed=$((failed + 1))
  fi
  rm -rf "$work" "$work.log"
done
echo "$passed $failed"

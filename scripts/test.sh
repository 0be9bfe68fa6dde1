#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as a normal
# build, then as the Debian package on a clean system, once with
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a
# minute, and the Windows build under Wine where Wine starts.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

# The Debian package, checked by lintian and tried on a clean Debian 12.
scripts/package.sh
scripts/package-test.sh

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENDROVA_SANITIZE=ON -DQUENDROVA_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDROVA_FUZZ=ON -DQUENDROVA_WINDOW=OFF -DQUENDROVA_TESTS=OFF -DQUENDROVA_BENCH=OFF
cmake --build build/fuzz -j "$jobs"
fuzz_seconds=${QUENDROVA_FUZZ_SECONDS:-60}
for fuzzer in build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  corpus=$(mktemp -d)
  seeds=build/fuzz/fuzz/corpus/$name  # the test fixtures, copied by the build
  [[ -d "$seeds" ]] || seeds=$corpus
  echo "Fuzzing $name for ${fuzz_seconds}s"
  LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp \
    "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$name-" "$corpus" "$seeds" 2>&1 | tail -n 12
  status=${PIPESTATUS[0]}
  rm -rf "$corpus"
  [[ $status -eq 0 ]] || { echo "fuzz target $name found a fault (see build/fuzz/$name-*)"; exit 1; }
done
# The core and quendrova-cli built for Windows, their tests under Wine.
if scripts/windows.sh --wine-check; then
  scripts/windows.sh
else
  echo "Wine cannot start on this machine (or is not installed): the Windows build and its tests are skipped"
fi
echo "All tests passed"

#!/usr/bin/env bash
# Start-up of the editor to its first painted window, with a 79-line material
# file on the command line, against an empty Qt window of the same size
# started and ended the same way. Prints the median wall-time ratio and the
# difference of the median peak memory; fails above 1.5x or 15 MB more.
#
# usage: bench/startup_compare.sh [BUILD_DIR] [RUNS]   (default build/release, 21)
# Runs under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/release}
runs=${2:-21}
editor=$build/app/quendrova
bare=$build/app/quendrova_bare_window
material=$PWD/examples/steel.mtl
for program in "$editor" "$bare"; do
  [[ -x $program ]] || { echo "missing $program: build the project first" >&2; exit 2; }
done
[[ $(wc -l <"$material") -eq 79 ]] || { echo "$material must have 79 lines" >&2; exit 2; }

if [[ -z ${DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$runs"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Private settings, so that no user's remembered folders play a part.
export XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch
export QUENDROVA_QUIT_WHEN_SHOWN=1

source bench/process_timing.sh

# One warm-up run each fills the file system cache; then they alternate.
measure "$scratch/warmup" "$bare"
measure "$scratch/warmup" "$editor" "$material"
for ((i = 0; i < runs; ++i)); do
  measure "$scratch/bare" "$bare"
  measure "$scratch/editor" "$editor" "$material"
done

bare_ns=$(cut -d' ' -f1 "$scratch/bare" | median)
editor_ns=$(cut -d' ' -f1 "$scratch/editor" | median)
bare_kb=$(cut -d' ' -f2 "$scratch/bare" | median)
editor_kb=$(cut -d' ' -f2 "$scratch/editor" | median)

awk -v e="$editor_ns" -v b="$bare_ns" -v ek="$editor_kb" -v bk="$bare_kb" -v n="$runs" 'BEGIN {
  ratio = e / b; extra = (ek - bk) / 1024
  printf "start-up to the first shown window, median of %d runs\n", n
  printf "  editor with a 79-line file: %.1f ms, %.1f MB peak\n", e / 1e6, ek / 1024
  printf "  bare Qt window:             %.1f ms, %.1f MB peak\n", b / 1e6, bk / 1024
  printf "  wall time ratio: %.2fx (at most 1.5x)\n", ratio
  printf "  peak memory difference: %+.1f MB (at most 15 MB)\n", extra
  exit !(ratio <= 1.5 && extra <= 15)
}'

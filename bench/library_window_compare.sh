#!/usr/bin/env bash
# The library window on a generated library of FILES material files, against
# what it stands for: a bare Qt window started and ended the same way plus
# `quendrova-cli list -r` on the same library. Prints the median wall-time
# ratio of the first painted rows, and the peak memory with every file read
# against three times that of list -r plus the bare window's; fails above 1.5x
# and 1x.
#
# usage: bench/library_window_compare.sh [BUILD_DIR] [RUNS] [FILES]   (default build/release, 11, 10000)
# Runs under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/release}
runs=${2:-11}
files=${3:-10000}
window=$build/app/quendrova
bare=$build/app/quendrova_bare_window
cli=$build/cli/quendrova-cli
for program in "$window" "$bare" "$cli"; do
  [[ -x $program ]] || { echo "missing $program: build the project first" >&2; exit 2; }
done

if [[ -z ${DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs" "$files"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch
bench/generate_library.sh "$scratch/lib" "$files" 200

source bench/process_timing.sh
# The window reads QUENDROVA_QUIT_WHEN_SHOWN (first rows painted) and
# QUENDROVA_QUIT_WHEN_LOADED (every file read).
shown=(env QUENDROVA_QUIT_WHEN_SHOWN=1 "$window" --library "$scratch/lib")
loaded=(env QUENDROVA_QUIT_WHEN_LOADED=1 "$window" --library "$scratch/lib")
bared=(env QUENDROVA_QUIT_WHEN_SHOWN=1 "$bare")

# A warm-up of each fills the file system cache; then they alternate.
for kind in bare list shown loaded; do : >"$scratch/$kind"; done
measure "$scratch/warmup" "${bared[@]}"
measure "$scratch/warmup" "$cli" list -r "$scratch/lib"
measure "$scratch/warmup" "${loaded[@]}"
for ((i = 0; i < runs; ++i)); do
  measure "$scratch/bare" "${bared[@]}"
  measure "$scratch/list" "$cli" list -r "$scratch/lib"
  measure "$scratch/shown" "${shown[@]}"
  measure "$scratch/loaded" "${loaded[@]}"
done

spread() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f to %.1f", v[1] / 1e6, v[NR] / 1e6 }'; }
column() { cut -d' ' -f"$2" "$scratch/$1"; }
awk -v b="$(column bare 1 | median)" -v l="$(column list 1 | median)" -v s="$(column shown 1 | median)" \
    -v d="$(column loaded 1 | median)" -v bk="$(column bare 2 | median)" -v lk="$(column list 2 | median)" \
    -v dk="$(column loaded 2 | median)" -v n="$runs" -v f="$files" \
    -v bs="$(column bare 1 | spread)" -v ls="$(column list 1 | spread)" -v ss="$(column shown 1 | spread)" 'BEGIN {
  time = s / (b + l); allowed = 3 * lk + bk; memory = dk / allowed
  printf "library window on %d generated files, median of %d runs (range in ms)\n", f, n
  printf "  bare Qt window:          %7.1f ms (%s), %6.1f MB peak\n", b / 1e6, bs, bk / 1024
  printf "  quendrova-cli list -r:   %7.1f ms (%s), %6.1f MB peak\n", l / 1e6, ls, lk / 1024
  printf "  first rows painted:      %7.1f ms (%s)\n", s / 1e6, ss
  printf "  every file read:         %7.1f ms, %6.1f MB peak\n", d / 1e6, dk / 1024
  printf "  first rows / (bare window + list -r): %.2fx (at most 1.5x)\n", time
  printf "  peak memory / (bare window + list -r): %.2fx\n", dk / (bk + lk)
  printf "  peak memory / (bare window + 3 x list -r = %.1f MB): %.2fx (at most 1x)\n", allowed / 1024, memory
  exit !(time <= 1.5 && memory <= 1)
}'

#!/usr/bin/env bash
# Times quendrova-cli list and set on a generated library of 10,000 material
# files in 200 folders against grep -r and sed -i doing the same work, in one
# run, and prints the ratios (targets: list <= 2x grep, set <= 3x sed).
# Usage: library_compare.sh [BUILD_DIR=build/release] [RUNS=5]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../build/release}
runs=${2:-5}
cli=$build/cli/quendrova-cli
[[ -x $cli ]] || { echo "no $cli; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/generate_library.sh" "$work/library" 10000 200

now() { date +%s%N; }
# The median of the times in nanoseconds of running "$@" runs times, each
# after the setup function "$prepare" (not timed).
median_time() {
  local prepare=$1; shift
  local times=()
  for ((r = 0; r < runs; r++)); do
    "$prepare"
    local start end
    start=$(now)
    "$@" > /dev/null 2>&1
    end=$(now)
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}
nothing() { :; }
fresh_copy() {
  rm -rf "$work/edit"
  cp -r "$work/library" "$work/edit"
  sync
}

# The same edit both ways: the Default line after "Name = PTC_MASS_DENSITY",
# keeping a CR line end where there is one.
sed_edit() {
  find "$work/edit" -name '*.mtl' -exec sed -i \
    '/Name = PTC_MASS_DENSITY/,/Default =/ s/Default = [^\r]*/Default = 7.900000e-09/' {} +
}
cli_edit() { "$cli" set -r "$work/edit" --value PTC_MASS_DENSITY=7.900000e-09; }

# Warm the page cache so that both sides read from memory.
grep -r PTC_MASS_DENSITY "$work/library" > /dev/null

grep_ns=$(median_time nothing grep -r PTC_MASS_DENSITY "$work/library")
list_ns=$(median_time nothing "$cli" list -r "$work/library")
sed_ns=$(median_time fresh_copy sed_edit)
set_ns=$(median_time fresh_copy cli_edit)

# Both edits give the same files.
fresh_copy; sed_edit; mv "$work/edit" "$work/by-sed"
fresh_copy; cli_edit > /dev/null 2>&1; mv "$work/edit" "$work/by-cli"
if diff -r -q "$work/by-sed" "$work/by-cli" > /dev/null; then same=yes; else same=NO; fi

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f ms", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "library: 10000 files in 200 folders, median of $runs runs, $(nproc) cores"
echo "grep -r PTC_MASS_DENSITY : $(ms "$grep_ns")"
echo "quendrova-cli list -r    : $(ms "$list_ns")   ratio $(ratio "$list_ns" "$grep_ns") (target <= 2)"
echo "sed -i (find -exec +)    : $(ms "$sed_ns")"
echo "quendrova-cli set -r     : $(ms "$set_ns")   ratio $(ratio "$set_ns" "$sed_ns") (target <= 3)"
echo "set and sed give the same files: $same"

#!/usr/bin/env bash
# Times the quantity work of quendrova-cli on a generated library of 10,000
# material files in 200 folders, against baselines in the same run, and prints
# the ratios with their spread over the runs (targets: check -r <= 3x list -r;
# set with a value that has a unit <= 1.2x set with a plain number). The two
# sides of each ratio run alternately, so that load from elsewhere hits both.
# Usage: quantity_compare.sh [BUILD_DIR=build/release] [RUNS=5]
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
# Nanoseconds of one run of "$@", output dropped; a failing run ends the script.
timed() {
  local start end
  start=$(now)
  "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(now)
  echo $((end - start))
}
fresh_copy() {
  rm -rf "$work/edit"
  cp -r "$work/library" "$work/edit"
  sync
}
# The density is a bare number in every generated file, the modulus is in MPa:
# the plain value is written as given, the one with a unit is converted into MPa.
set_plain() { "$cli" set -r "$work/edit" --value PTC_MASS_DENSITY=7.900000e-09; }
set_unit() { "$cli" set -r "$work/edit" --value "PTC_YOUNG_MODULUS=210 GPa"; }
# check exits 1 on faults; the generated library has none.
# The same edits planned only: reading, converting and checking, without the disk's fsyncs.
plan_plain() { "$cli" set -r "$work/library" --value PTC_MASS_DENSITY=7.900000e-09 --dry-run; }
plan_unit() { "$cli" set -r "$work/library" --value "PTC_YOUNG_MODULUS=210 GPa" --dry-run; }
check_run() { "$cli" check -r "$work/library"; }
list_run() { "$cli" list -r "$work/library"; }

# Warm the page cache so that every side reads from memory.
list_run > /dev/null 2>&1

list=() check=() plain=() unit=() planPlain=() planUnit=()
for ((r = 0; r < runs; r++)); do
  list+=("$(timed list_run)")
  check+=("$(timed check_run)")
  planPlain+=("$(timed plan_plain)")
  planUnit+=("$(timed plan_unit)")
  fresh_copy
  plain+=("$(timed set_plain)")
  fresh_copy
  unit+=("$(timed set_unit)")
done

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
# min, median and max of the per-run ratios a[i]/b[i], given as "a1 a2 ... -- b1 b2 ...".
ratios() {
  local a=() b=() seen=0
  for x in "$@"; do
    if [[ $x == -- ]]; then seen=1; continue; fi
    if ((seen)); then b+=("$x"); else a+=("$x"); fi
  done
  local values=()
  for ((i = 0; i < ${#a[@]}; i++)); do values+=("$(awk -v x="${a[i]}" -v y="${b[i]}" 'BEGIN { printf "%.3f", x / y }')"); done
  printf '%s\n' "${values[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "min %.2f  median %.2f  max %.2f", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f ms", ns / 1e6 }'; }

echo "library: 10000 files in 200 folders, $runs runs, $(nproc) cores; medians, ratios per run"
echo "quendrova-cli list -r                  : $(ms "$(median "${list[@]}")")"
echo "quendrova-cli check -r                 : $(ms "$(median "${check[@]}")")   check/list $(ratios "${check[@]}" -- "${list[@]}") (target <= 3)"
echo "set -r --dry-run, plain number         : $(ms "$(median "${planPlain[@]}")")"
echo "set -r --dry-run, value with a unit    : $(ms "$(median "${planUnit[@]}")")   unit/plain $(ratios "${planUnit[@]}" -- "${planPlain[@]}")"
echo "set -r, plain number                   : $(ms "$(median "${plain[@]}")")"
echo "set -r, value with a unit (converted)  : $(ms "$(median "${unit[@]}")")   unit/plain $(ratios "${unit[@]}" -- "${plain[@]}") (target <= 1.2)"

# The converted value is in every file, in its own unit and style.
fresh_copy
set_unit > /dev/null 2>&1
converted=$(grep -rl --include='*.mtl' 'Default = 2.100000e+05 MPa' "$work/edit" | wc -l)
echo "files with the modulus converted into MPa: $converted of 10000"

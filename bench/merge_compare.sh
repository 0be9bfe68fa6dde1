#!/usr/bin/env bash
# Times quendrova-cli merge as git's merge driver on three 130-line material
# files (each side changes another parameter) against git merge-file on the
# same three files, in one run, and prints the ratio (target: <= 2x).
# Each run is timed alone, after a fresh copy of OURS; medians are compared.
# Usage: merge_compare.sh [BUILD_DIR=build/release] [RUNS=300]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../build/release}
runs=${2:-300}
cli=$build/cli/quendrova-cli
[[ -x $cli ]] || { echo "no $cli; build first" >&2; exit 1; }
command -v git > /dev/null || { echo "git is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A CAD export of 21 parameters, LF line ends: 130 lines.
{
  printf 'ND_RelParSet_K01 = {\nName = BENCH_STEEL\nPARAMETERS =\n'
  for ((i = 1; i <= 21; i++)); do
    printf '{\n    Name = PARAMETER_%02d\n    Type = Real\n    Default = %d.000000e+00 MPa\n    Access = Full\n},\n' "$i" "$i"
  done
  printf '}\n'
} > "$work/base.mtl"
sed 's/Default = 3.000000e+00 MPa/Default = 3.500000e+00 MPa/' "$work/base.mtl" > "$work/ours.mtl"
sed 's/Default = 17.000000e+00 MPa/Default = 17.500000e+00 MPa/' "$work/base.mtl" > "$work/theirs.mtl"
echo "lines per file: $(wc -l < "$work/base.mtl")"

# Microseconds of one run of "$@", after a fresh copy of OURS (not timed).
time_once() {
  cp "$work/ours.mtl" "$work/work.mtl"
  local start=${EPOCHREALTIME/[.,]/}
  "$@" > /dev/null 2>&1 || true
  local end=${EPOCHREALTIME/[.,]/}
  echo $((10#$end - 10#$start))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

cp "$work/ours.mtl" "$work/work.mtl"
"$cli" merge "$work/base.mtl" "$work/work.mtl" "$work/theirs.mtl"
git merge-file -p "$work/ours.mtl" "$work/base.mtl" "$work/theirs.mtl" | cmp -s - "$work/work.mtl" ||
  { echo "the merges differ" >&2; exit 1; }

# The two take turns, so that a busy moment of the machine hits both.
times_git=() times_cli=()
for ((r = 0; r < runs; r++)); do
  times_git+=("$(time_once git merge-file "$work/work.mtl" "$work/base.mtl" "$work/theirs.mtl")")
  times_cli+=("$(time_once "$cli" merge "$work/base.mtl" "$work/work.mtl" "$work/theirs.mtl")")
done
git_us=$(median "${times_git[@]}")
cli_us=$(median "${times_cli[@]}")
echo "git merge-file:      ${git_us} us per merge (median of $runs)"
echo "quendrova-cli merge: ${cli_us} us per merge (median of $runs)"
awk -v q="$cli_us" -v g="$git_us" 'BEGIN { printf "ratio merge / git merge-file: %.2f (target <= 2)\n", q / g }'

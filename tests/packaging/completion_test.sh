#!/usr/bin/env bash
# The bash completion of quendrova-cli, run as bash-completion runs it, on a
# table of command lines: usage: completion_test.sh PROGRAM COMPLETION_SCRIPT
set -uo pipefail
program=$(realpath "$1")
script=$(realpath "$2")

bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
  echo "bash-completion is not installed ($bash_completion): skipped"
  exit 77
fi
source "$bash_completion"
source "$script"
compopt() { :; }  # only bash's own completion run may set options

# A folder of files that the path completion chooses from.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/lib"
touch "$folder/steel.mtl" "$folder/ALU.MTL" "$folder/notes.txt" "$folder/sheet.csv"
cd "$folder"

# The sorted words bash would offer for LINE with the cursor at its end; the
# words are split as bash splits them for completion, "=" standing alone.
offered() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  local words
  words=$(sed -E 's/=/ = /g' <<<"$line")
  read -ra COMP_WORDS <<<"$words"
  [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quendrova_cli quendrova-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failures=0
while IFS='|' read -r line expected; do
  [[ -z $line || $line == '#'* ]] && continue
  got=$(offered "$program $line")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: quendrova-cli $line<TAB>"
    echo "  expected: $expected"
    echo "  offered:  $got"
    failures=$((failures + 1))
  fi
done <<'CASES'
s|set show
e|export
--v|--version
set --v|--value
set --a|--add-missing
list -|--columns --csv --help --json --recursive --si -h -r
set --value PTC_MASS_|PTC_MASS_DENSITY=
set --value=PTC_POI|PTC_POISSON_RATIO=
set --lock PTC_YOUNG|PTC_YOUNG_MODULUS
set -r lib --unlock PTC_XH|PTC_XHATCH_FILE
check --format |github json text
check --format=j|json
check -r --format g|github
list --columns PTC_MASS_DENSITY,PTC_YOUNG|PTC_MASS_DENSITY,PTC_YOUNG_MODULUS
show |ALU.MTL lib steel.mtl
set -r --value PTC_HARDNESS=200 |ALU.MTL lib steel.mtl
import |lib sheet.csv
export -r lib --csv |lib sheet.csv
find |lib
nonsense --|
CASES

if [[ $failures -ne 0 ]]; then
  echo "$failures completion cases failed"
  exit 1
fi
echo "all completion cases passed"

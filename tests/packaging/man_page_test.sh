#!/usr/bin/env bash
# The man page of quendrova-cli against the program and the README: every verb
# has its section, every option of a verb is in its synopsis and described in
# that section, and every quendrova-cli example of the README is among the
# page's examples.
# usage: man_page_test.sh PROGRAM MAN_SOURCE README
set -uo pipefail
program=$1
page=$2
readme=$3

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The text of one verb's section: from its "## verb" heading to the next heading.
section() {
  awk -v heading="## $1" '$0 == heading { inside = 1; next } /^##? / { inside = 0 } inside' "$page"
}

verbs=$("$program" __complete verbs) || { echo "FAIL: $program __complete verbs"; exit 1; }
[[ -n $verbs ]] || fail "the program names no verbs"
for verb in $verbs; do
  text=$(section "$verb")
  if [[ -z $text ]]; then
    fail "verb '$verb' has no section '## $verb' in $page"
    continue
  fi
  synopsis=$(grep -F -- "*quendrova-cli $verb*" <<<"$text")
  while read -r -a names; do
    unset 'names[-1]'  # value or flag
    [[ ${names[0]} == -h ]] && continue
    in_synopsis=false
    for name in "${names[@]}"; do
      grep -qF -- "*$name*" <<<"$text" || fail "option $name of '$verb' is not described in its section of $page"
      grep -qF -- "*$name*" <<<"$synopsis" && in_synopsis=true
    done
    $in_synopsis || fail "option ${names[*]} of '$verb' is missing from its synopsis in $page"
  done < <("$program" __complete options "$verb")
done

# The README's examples, without their comments.
examples=$(sed -n '/^```sh$/,/^```$/p' "$readme" | grep '^quendrova-cli ' | sed -E 's/[[:space:]]+#.*$//; s/[[:space:]]+$//')
[[ -n $examples ]] || fail "no quendrova-cli examples found in $readme"
while read -r example; do
  [[ -z $example ]] && continue
  grep -qxF -- "$example" "$page" || fail "the README's example '$example' is not among the examples of $page"
done <<<"$examples"

if [[ $failures -ne 0 ]]; then
  echo "$failures man page checks failed"
  exit 1
fi
echo "the man page covers every verb, option and README example"

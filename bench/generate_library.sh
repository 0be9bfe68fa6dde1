#!/usr/bin/env bash
# Writes a material library for the benchmarks: FILES material files spread
# over FOLDERS folders below DIR, in the shapes real libraries have (the
# editor's CR LF layout, LF exports with more parameters, multi-line
# descriptions, no comma after the last block), plus a few foreign .mtl files.
# Usage: generate_library.sh DIR [FILES=10000] [FOLDERS=200]
set -euo pipefail
dir=${1:?usage: generate_library.sh DIR [FILES] [FOLDERS]}
files=${2:-10000}
folders=${3:-200}
mkdir -p "$dir"
# "NAME Type;" for each of the editor's rows, in their order.
vocabulary="$(dirname "${BASH_SOURCE[0]}")/../format/vocabulary.h"
editor_parameters=$(sed -n '/kEditorParameters/,/}};/p' "$vocabulary" |
  sed -n 's/.*{u"\([A-Z_]*\)", k\([A-Za-z]*\)Type}.*/\1 \2;/p' | tr -d '\n')
[ "$(printf '%s' "$editor_parameters" | tr -cd ';' | wc -c)" -eq 12 ] ||
  { echo "generate_library.sh: cannot read the parameters of $vocabulary" >&2; exit 1; }
awk -v dir="$dir" -v files="$files" -v folders="$folders" -v parameters="$editor_parameters" '
function block(name, type, value, access, ind, le,   v) {
  v = (type == "String") ? "\047" value "\047" : value
  return "{" le ind "Name = " name le ind "Type = " type le ind "Default = " v le ind "Access = " access le "}"
}
BEGIN {
  split(parameters, lines, ";")
  for (k = 1; k <= 12; k++) { split(lines[k], pair, " "); pname[k] = pair[1]; ptype[k] = pair[2] }
  srand(42)
  split("S235JR S355J2 C45E 42CrMo4 X5CrNi18-10 AlMg3 AlSi10Mg CuZn37 PA66-GF30 POM-C PEEK GG-25 Ti6Al4V", names, " ")
  for (d = 0; d < folders; d++) system("mkdir -p \"" dir "/group" sprintf("%03d", d) "\"")
  for (i = 0; i < files; i++) {
    d = i % folders
    kind = i % 4
    le = (kind == 0 || kind == 2) ? "\r\n" : "\n"
    ind = (kind == 1) ? "    " : "  "
    material = names[1 + i % 13] "_" i
    path = dir "/group" sprintf("%03d", d) "/" material ".mtl"
    density = sprintf("%.6e", (2.0 + 7.0 * rand()) * 1e-9)
    young = sprintf("%.6e MPa", 50000 + 160000 * rand())
    poisson = sprintf("%.6e", 0.25 + 0.1 * rand())
    desc = (kind == 2) ? "Werkstoff " material le "Lieferzustand: gewalzt" le "Pr\374fung: 3.1" : "Werkstoff " material
    # The twelve of the editor, named and typed by the vocabulary of the format.
    split("Full Full Full Full Locked Locked Locked Full Full Full Full Full", access, " ")
    value[1] = desc; value[2] = "0.000000e+00"; value[3] = "5.000000e-01"; value[4] = ""
    value[5] = "9"; value[6] = "NONE"; value[7] = "NONE"; value[8] = density; value[9] = poisson
    value[10] = young; value[11] = "1.200000e-05 /C"; value[12] = "at"
    for (k = 1; k <= 12; k++) b[k] = block(pname[k], ptype[k], value[k], access[k], ind, le)
    n = 12
    if (kind == 1 || kind == 3) {
      b[++n] = block("PTC_TENSILE_YIELD_STRESS", "Real", sprintf("%.6e MPa", 200 + 600 * rand()), "Full", ind, le)
      b[++n] = block("PTC_SPECIFIC_HEAT", "Real", "4.600000e+08 mm^2/(sec^2 C)", "Full", ind, le)
      b[++n] = block("PTC_HARDNESS", "Real", sprintf("%.6e", 120 + 200 * rand()), "Full", ind, le)
      b[++n] = block("PTC_UNIT_SYSTEM", "String", "millimeter Newton Second (mmNs)", "Locked", ind, le)
      b[++n] = block("SUPPLIER_CODE", "String", "LF-" i, "Full", ind, le)
    }
    text = "ND_RelParSet_K01 = {" le (kind == 1 ? "" : le) "Name = " material le (kind == 1 ? "" : le) "PARAMETERS =" le
    for (k = 1; k <= n; k++) {
      # LF exports put no comma after the last block.
      comma = (kind == 1 && k == n) ? "" : ","
      text = text b[k] comma le
    }
    text = text (kind == 1 ? "" : le) "}" le
    printf "%s", text > path
    close(path)
  }
  # Other programs keep .mtl files too.
  for (d = 0; d < folders; d += 50) {
    path = dir "/group" sprintf("%03d", d) "/wavefront.mtl"
    printf "# Wavefront material\nnewmtl steel\nKd 0.8 0.8 0.8\n" > path
    close(path)
  }
}'

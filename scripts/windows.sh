#!/usr/bin/env bash
# Cross-builds the Qt-free core, its tests and quendrova-cli.exe (the verbs
# new, show and find) for 64-bit Windows with MinGW-w64, statically linked,
# and runs the tests under Wine. Installs the cross compiler, Wine and the
# GoogleTest sources from Debian when they are missing (as root; otherwise it
# prints the apt-get line and stops). The build is build/windows.
# With --wine-check it only installs and tells by its status whether Wine
# starts here, as scripts/test.sh asks before it runs the rest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh --windows

wine=/usr/lib/wine/wine64
# A prefix of our own, made on the first start (a few seconds), and quiet.
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
jobs=$(nproc)

if [[ "${1:-}" == "--wine-check" ]]; then
  timeout 300 "$wine" wineboot --init >/dev/null 2>&1 && timeout 60 "$wine" cmd /c exit >/dev/null 2>&1
  exit
fi

cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUENDROVA_GTEST_SOURCE=/usr/src/googletest
cmake --build build/windows -j "$jobs"
"$wine" wineboot --init >/dev/null 2>&1 || true
ctest --test-dir build/windows --output-on-failure -j "$jobs"

# The program as a user runs it: the default file byte for byte as on Linux,
# and a walk that ends on a link back up the tree.
exe=build/windows/cli/quendrova-cli.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$wine" "$OLDPWD/$exe" new steel.mtl)
cmp "$work/steel.mtl" tests/library/fixtures/editor_layout_crlf.mtl  # what the Linux tests hold the writer to
[[ $(wc -l < "$work/steel.mtl") -eq 79 ]]
if [[ -x build/release/cli/quendrova-cli ]]; then
  (cd "$work" && "$OLDPWD/build/release/cli/quendrova-cli" new linux.mtl)
  cmp "$work/steel.mtl" "$work/linux.mtl"
fi
(cd "$work" && "$wine" "$OLDPWD/$exe" show steel.mtl) | grep -q '^PTC_MATERIAL_DESCRIPTION  *String  *Full  *Stahl für Pro/M$'
mkdir -p "$work/lib/Stähl 中文"
cp "$work/steel.mtl" "$work/lib/Stähl 中文/S355.MTL"
ln -s .. "$work/lib/Stähl 中文/back"
found=$(cd "$work" && "$wine" "$OLDPWD/$exe" find lib)
[[ "$found" == 'lib\Stähl 中文\S355.MTL' ]] || { echo "find.exe found: $found" >&2; exit 1; }
echo "Windows build: the core tests and quendrova-cli.exe passed under Wine"

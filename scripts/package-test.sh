#!/usr/bin/env bash
# Tests the Debian package as a user meets it. lintian first (errors fail the
# test, warnings are shown); then, on a clean Debian 12 made by debootstrap:
# apt-get installs the package, its dependencies coming from the archive; the
# programs, the man pages, the completion, the MIME type, the desktop entry and
# the editor's first window are tried; the package is purged, and nothing of it
# may be left. Needs root and a way to the Debian archive, and says so and
# skips that part where it has neither.
#
# The clean root is made once and kept in QUENDROVA_CACHE (default
# /var/cache/quendrova) with the packages it downloaded; every run works on a
# copy of it. QUENDROVA_DEBIAN_MIRROR names another mirror for debootstrap.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

debs=(build/release/quendrova_*_amd64.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "package-test: expected one build/release/quendrova_*_amd64.deb; run bash scripts/package.sh first" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")

echo "== lintian $(basename "$deb")"
lint_status=0
lint=$(lintian --fail-on error "$deb" 2>&1) || lint_status=$?
grep -v '^running with root privileges' <<<"$lint" || true
[[ $lint_status -eq 0 ]] || { echo "package-test: lintian reports errors" >&2; exit 1; }

skip() {
  echo "package-test: $*: the test on a clean Debian 12 is skipped"
  exit 0
}
[[ $(id -u) -eq 0 ]] || skip "debootstrap and chroot need root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/setup.sh installs it)"

cache=${QUENDROVA_CACHE:-/var/cache/quendrova}
mkdir -p "$cache/archives"
exec 9>"$cache/lock"
flock 9  # one test at a time uses the cache

# What the test itself needs in the root; the package's own dependencies must
# come with the package.
test_tools=man-db,bash-completion,xdg-utils,libfile-mimeinfo-perl,shared-mime-info,desktop-file-utils
base=$cache/bookworm-minbase-1
if [[ ! -d $base ]]; then
  echo "== making a clean Debian 12 root in $base (once; later runs copy it)"
  rm -rf --one-file-system "$base.new"
  # shellcheck disable=SC2086 # the mirror is one word or none
  if ! debootstrap --variant=minbase --include="$test_tools" bookworm "$base.new" ${QUENDROVA_DEBIAN_MIRROR:-} \
    >"$cache/debootstrap.log" 2>&1; then
    rm -rf --one-file-system "$base.new"
    skip "debootstrap could not make a Debian 12 root (no way to the Debian archive?), see $cache/debootstrap.log"
  fi
  rm -f "$base.new"/var/cache/apt/archives/*.deb
  mv "$base.new" "$base"
fi

remove_root() {
  if mountpoint -q "$1/proc"; then umount "$1/proc"; fi
  rm -rf --one-file-system "$1"
}
# Under the lock, a root left here is from a run that was killed.
for stale in "$cache"/root.*; do
  [[ -d $stale ]] && remove_root "$stale"
done
root=$(mktemp -d "$cache/root.XXXXXX")
trap 'remove_root "$root"' EXIT
cp -a "$base/." "$root/"
cp "$cache"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
mount -t proc proc "$root/proc"
mkdir -p "$root/tmp/package" "$root/tmp/materials"
cp "$deb" "$root/tmp/package/"
package=/tmp/package/$(basename "$deb")

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
failures=0
check() {  # check DESCRIPTION COMMAND...: runs COMMAND in the root
  local description=$1
  shift
  local output
  if output=$(in_root "$@" 2>&1); then
    echo "ok: $description"
  else
    echo "FAIL: $description"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  fi
}

echo "== fetching the package's dependencies from the archive"
in_root apt-get update -qq || skip "apt-get update could not reach the Debian archive"
if ! in_root apt-get install -y -qq --download-only --no-install-recommends "$package" >/dev/null; then
  in_root apt-get install -y -qq --download-only --no-install-recommends "$package" ||
    { echo "package-test: apt-get cannot fetch what $(basename "$deb") depends on" >&2; exit 1; }
fi
rm -rf "$cache/archives" && mkdir "$cache/archives"
cp "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true

echo "== on a clean Debian 12"
# Recommends left out: what the package Depends on must be enough.
check "apt-get install ./$(basename "$deb")" apt-get install -y -qq --no-install-recommends "$package"
check "quendrova-cli new writes the default material" \
  sh -c 'cd /tmp/materials && quendrova-cli new steel.mtl && test "$(wc -l < steel.mtl)" -eq 79'
check "quendrova-cli show reads it back" \
  sh -c 'quendrova-cli show /tmp/materials/steel.mtl | grep -q "PTC_MASS_DENSITY.*7.850000e-09"'
check "quendrova-cli check finds no fault" quendrova-cli check /tmp/materials
check "quendrova-cli list --si reads the units from the unit database" \
  sh -c 'quendrova-cli list --si --columns PTC_YOUNG_MODULUS /tmp/materials | grep -q "[0-9] Pa$"'
check "quendrova-cli find lists the file" \
  sh -c 'test "$(quendrova-cli find /tmp)" = /tmp/materials/steel.mtl'
check "man -w quendrova-cli" sh -c 'test "$(man -w quendrova-cli)" = /usr/share/man/man1/quendrova-cli.1.gz'
check "man -w quendrova" sh -c 'test "$(man -w quendrova)" = /usr/share/man/man1/quendrova.1.gz'
# man -l: a page looked up by name would leave its formatted copy in man-db's cache.
check "the man page reads as a page" sh -c 'MANWIDTH=80 man -l /usr/share/man/man1/quendrova-cli.1.gz | grep -q "^EXAMPLES"'
check "quendrova-cli s<TAB> offers set and show" bash -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion quendrova-cli || exit 1
  COMP_WORDS=(quendrova-cli s) COMP_CWORD=1 COMP_LINE="quendrova-cli s" COMP_POINT=15
  $(complete -p quendrova-cli | sed -E "s/.*-F ([^ ]+).*/\1/") quendrova-cli s quendrova-cli 2>/dev/null
  test "$(printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " ")" = "set show"'
check "xdg-mime names the file's type application/x-ptc-material" \
  sh -c 'test "$(xdg-mime query filetype /tmp/materials/steel.mtl)" = application/x-ptc-material'
check "the desktop menu opens material files with the editor" \
  sh -c 'test "$(xdg-mime query default application/x-ptc-material)" = quendrova.desktop'
check "the desktop entries are valid" \
  desktop-file-validate /usr/share/applications/quendrova.desktop /usr/share/applications/quendrova-library.desktop
check "the editor shows its first window" \
  env QT_QPA_PLATFORM=offscreen QUENDROVA_QUIT_WHEN_SHOWN=1 timeout 60 quendrova /tmp/materials/steel.mtl
check "the library window reads a folder" \
  env QT_QPA_PLATFORM=offscreen QUENDROVA_QUIT_WHEN_LOADED=1 timeout 60 quendrova --library /tmp/materials

echo "== removed again"
check "apt-get purge quendrova" apt-get purge -y -qq quendrova
check "dpkg no longer knows the package" sh -c '! dpkg-query -W quendrova 2>/dev/null'
check "no file of the package is left" \
  sh -c 'left=$(find / -xdev \( -path /proc -o -path /tmp -o -path /root \) -prune -o -iname "*quendrova*" -print); test -z "$left" || { echo "$left"; exit 1; }'
check "the MIME type is gone" \
  sh -c 'test ! -e /usr/share/mime/application/x-ptc-material.xml && test "$(xdg-mime query filetype /tmp/materials/steel.mtl)" != application/x-ptc-material'
check "the desktop menu no longer names the editor" sh -c '! grep -q quendrova /usr/share/applications/mimeinfo.cache'

if [[ $failures -ne 0 ]]; then
  echo "package-test: $failures checks failed"
  exit 1
fi
echo "package-test: the package installs, works and leaves nothing behind"

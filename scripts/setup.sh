#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Quendrova,
# or with --windows what scripts/windows.sh needs for the Windows build.
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  qt6-base-dev qt6-tools-dev qt6-l10n-tools xvfb xauth fonts-dejavu-core fonts-urw-base35
  libudunits2-dev libudunits2-data libcsv-dev liburing-dev
  clang libclang-rt-14-dev
  scdoc bash-completion dpkg-dev file lintian debootstrap git locales
  bfs
)
if [[ "${1:-}" == "--windows" ]]; then
  packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest libcli11-dev nlohmann-json3-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Quendrova needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Builds the Debian package build/release/quendrova_<version>_amd64.deb from the
# release build: both programs, their man pages, the bash completion, the
# desktop entry, the icon and the MIME type. Install it with
#   apt-get install ./build/release/quendrova_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
for page in quendrova.1.gz quendrova-cli.1.gz; do
  [[ -f build/release/packaging/$page ]] || { echo "package: the man page $page was not built (is scdoc installed?)" >&2; exit 1; }
done
rm -f build/release/quendrova_*.deb
(cd build/release && cpack -G DEB)
ls build/release/quendrova_*_amd64.deb

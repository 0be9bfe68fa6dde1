#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor on the example file.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
example=${1:-examples/steel.mtl}
if [[ -x build/release/app/quendrova ]]; then
  exec build/release/app/quendrova "$example"
fi
exec build/release/cli/quendrova-cli show "$example"

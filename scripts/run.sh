#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor on the example file.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# The editor's own check, said before a build that would end in it.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: cannot open the window: no display is set (DISPLAY and WAYLAND_DISPLAY are empty);" \
    "run it on a desktop, or without one under xvfb-run (xvfb-run bash scripts/run.sh)" >&2
  exit 1
fi
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
example=${1:-examples/steel.mtl}
if [[ -x build/release/app/quendrova ]]; then
  exec build/release/app/quendrova "$example"
fi
exec build/release/cli/quendrova-cli show "$example"

#!/usr/bin/env bash
# Takes screenshots of the main window into the given folder (default: ./screenshots),
# using a fresh configuration directory so that no real data is touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/screenshots}"
build="${QUORVANE_BUILD_DIR:-$root/build}"
cmake --build "$build" -j2 --target quorvane-screenshot >/dev/null
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/tools/quorvane-screenshot" "$out"
ls -1 "$out"/*.png

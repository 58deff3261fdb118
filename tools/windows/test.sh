#!/usr/bin/env bash
# Runs the Windows build's whole test suite under wine (after tools/windows/build.sh), on
# Qt's offscreen platform: no display needed. Then the calculator's output is compared,
# byte for byte, with the Linux calculator's on the sample in every encoding and workbook
# format (calc-compare.sh).
#   tools/windows/test.sh [CTEST ARGS…]
# Build folder: QUORVANE_WINDOWS_BUILD_DIR (default build-windows/); jobs:
# QUORVANE_WINDOWS_JOBS (default: all cores).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${QUORVANE_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${QUORVANE_WINDOWS_JOBS:-$(nproc)}"
started=$SECONDS
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "[windows] no Windows build in $build: run tools/windows/build.sh first" >&2
  exit 1
fi
QUORVANE_WINDOWS_PREFIX="$(sed -n 's/^QUORVANE_WINDOWS_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")"
export QUORVANE_WINDOWS_PREFIX
export QUORVANE_WINEPREFIX="${QUORVANE_WINEPREFIX:-$build/wineprefix}"
export WINEPREFIX="$QUORVANE_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
export QT_QPA_PLATFORM=offscreen
# No X display for wine either: the offscreen platform draws nothing on screen.
unset DISPLAY WAYLAND_DISPLAY

# wine's first start makes the prefix (half a minute); done once, alone, before the tests
# start in parallel, and checked, so that a broken wine says so instead of failing every test.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "[windows] creating the wine prefix $WINEPREFIX"
fi
if ! "$here/wine-run.sh" cmd /c exit 0 >/dev/null 2>"$build/wine-start.log"; then
  cat "$build/wine-start.log" >&2
  echo "[windows] wine does not start a Windows program (see above); is the wine64 package installed?" >&2
  exit 1
fi
/usr/lib/wine/wineserver -p 60 2>/dev/null || true # keep one server for all tests

status=0
# Under a loaded machine wine now and then fails to start a program at all (no output, a
# failure within 0.01 s). A case that fails is run once more; a real fault fails both times,
# and ctest's output shows every first failure.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 "$@" ||
  status=1
echo "[windows] tests under wine: $((SECONDS - started)) s"
"$here/calc-compare.sh" || status=1
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status

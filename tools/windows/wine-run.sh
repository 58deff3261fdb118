#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, for ctest and the scripts: a wine
# prefix of our own (QUORVANE_WINEPREFIX, made on first use), the dependency prefix's DLLs
# and Qt plugins found, no wine chatter, and the program's "\r\n" line ends made "\n", so
# that GoogleTest's list of cases and the calculator's output read as on Linux.
#   tools/windows/wine-run.sh PROGRAM.exe [ARGS…]
set -uo pipefail
: "${QUORVANE_WINDOWS_PREFIX:?set QUORVANE_WINDOWS_PREFIX to the dependency prefix}"
: "${QUORVANE_WINEPREFIX:?set QUORVANE_WINEPREFIX to the wine prefix to use}"
export WINEPREFIX="$QUORVANE_WINEPREFIX" WINEDEBUG="${WINEDEBUG:--all}"
# wine links the Windows profile's folders into the home folder; CI may not set HOME.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
# No Mono or Gecko installer dialogs: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(winpath "$QUORVANE_WINDOWS_PREFIX/bin")"
export QT_PLUGIN_PATH="$(winpath "$QUORVANE_WINDOWS_PREFIX/plugins")"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
"$wine" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"

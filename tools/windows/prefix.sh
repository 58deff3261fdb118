#!/usr/bin/env bash
# Builds, once, the dependency prefix of the Windows program from Debian's source packages
# and prints its path. It lives outside the clone, in
#   ${QUORVANE_WINDOWS_CACHE:-$HOME/.cache/quorvane-windows}/prefix-<hash of the recipe>
# and is built in a temporary folder beside it, renamed into place only when complete: a
# stopped build leaves nothing that a later run would take for a prefix, and a changed
# recipe makes a new one. Qt, the long part, is kept apart under its own recipe's hash, so a
# change to the small libraries does not rebuild it.
#   tools/windows/prefix.sh           jobs: QUORVANE_WINDOWS_JOBS (default: all cores)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# HOME may be unset where CI runs: the account's own home folder then.
home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
cache="${QUORVANE_WINDOWS_CACHE:-$home/.cache/quorvane-windows}"
jobs="${QUORVANE_WINDOWS_JOBS:-$(nproc)}"
mkdir -p "$cache"
log() { echo "[windows] $*" >&2; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# Source packages come from the same archive as the machine's binary ones: a deb-src entry
# is derived from its deb entries when it has none.
ensure_sources() {
  if apt-get source --print-uris -qq qt6-base >/dev/null 2>&1 &&
    [ -n "$(apt-get source --print-uris -qq qt6-base 2>/dev/null)" ]; then
    return
  fi
  local list=/etc/apt/sources.list.d/quorvane-src.sources entries=""
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$list" ] || continue
    entries+="$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb/ && !/deb-src/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f")"
  done
  if [ -z "$entries" ] && [ -f /etc/apt/sources.list ]; then
    entries="$(sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list)"
    list=/etc/apt/sources.list.d/quorvane-src.list
  fi
  if [ -z "$entries" ]; then
    echo "[windows] no deb entry found to derive a deb-src entry from" >&2
    exit 1
  fi
  log "adding source packages: $list"
  printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$list" >/dev/null
  "${sudo_cmd[@]}" apt-get update -qq
}

hash_of() { cat "$@" | sha256sum | cut -c1-16; }

# stage NAME HASH RECIPE [ARGS]: runs RECIPE SRC BUILD OUT JOBS [ARGS] in a fresh temporary
# folder unless $cache/NAME-HASH exists, then moves OUT into place.
stage() {
  local name="$1" hash="$2" recipe="$3"
  shift 3
  local final="$cache/$name-$hash"
  if [ -d "$final" ]; then
    echo "$final"
    return
  fi
  ensure_sources
  rm -rf "$cache/tmp.$name-$hash".*
  local tmp
  tmp="$(mktemp -d "$cache/tmp.$name-$hash.XXXXXX")"
  mkdir -p "$tmp/src" "$tmp/build" "$tmp/out"
  local started=$SECONDS
  log "building $name ($jobs jobs) in $tmp, log: $tmp/log"
  if ! "$recipe" "$tmp/src" "$tmp/build" "$tmp/out" "$jobs" "$@" >"$tmp/log" 2>&1; then
    tail -n 40 "$tmp/log" >&2
    echo "[windows] building $name failed; the whole log is $tmp/log" >&2
    exit 1
  fi
  mv "$tmp/out" "$final"
  rm -rf "$tmp"
  log "built $name in $((SECONDS - started)) s: $final"
  echo "$final"
}

qt_hash="$(hash_of "$here/recipe/qtbase.sh" "$here/recipe/mingw.cmake")"
qt="$(stage qtbase "$qt_hash" "$here/recipe/qtbase.sh")"

prefix_hash="$(hash_of "$here/recipe/qtbase.sh" "$here/recipe/mingw.cmake" "$here/recipe/libs.sh" \
  "$here"/recipe/iconv/*)"
stage prefix "$prefix_hash" "$here/recipe/libs.sh" "$qt"

#!/usr/bin/env bash
# Validates the menu entry and the AppStream metadata with the desktop's own tools, and that
# the metadata's newest release is the program's version. Exit 77 (a skip for ctest) when the
# tools are missing; tools/setup.sh installs them (desktop-file-utils, appstream).
#   tools/validate-desktop-files.sh DESKTOP_FILE METAINFO_FILE VERSION
set -euo pipefail
desktop="$1" metainfo="$2" version="$3"
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
echo "desktop-file-validate $(basename "$desktop")"
desktop-file-validate "$desktop"
echo "appstreamcli validate --no-net $(basename "$metainfo")"
appstreamcli validate --no-net "$metainfo"
newest="$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)"
if [ "$newest" != "$version" ]; then
  echo "newest release in $(basename "$metainfo") is $newest, the program is $version"
  exit 1
fi

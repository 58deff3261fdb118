#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (librsvg2-bin). The PNGs are kept in
# the repository, so building needs no SVG renderer; run this after changing the drawing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/packaging/icons"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$icons/hicolor/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$icons/app.quorvane.desktop.svg" \
    -o "$icons/hicolor/${size}x${size}/app.quorvane.desktop.png"
done
ls "$icons"/hicolor/*/app.quorvane.desktop.png

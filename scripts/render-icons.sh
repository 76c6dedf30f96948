#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG. Run by hand after changing the SVG and
# commit the PNGs: the build and the package only copy them.
#
#   scripts/render-icons.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh icons

id=io.github.statereceive.StateReceive
svg=data/icons/hicolor/scalable/apps/$id.svg
for size in 16 22 24 32 48 64 128 256; do
    dir=data/icons/hicolor/${size}x${size}/apps
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" --format png "$svg" --output "$dir/$id.png"
done
echo "Rendered $svg at 16 to 256 px."

#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG, and from them the Windows icon
# src/win32/StateReceive.ico. Run by hand after changing the SVG and commit the PNGs and the
# icon: the builds and the package only copy them.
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

# The Windows icon: 16, 24, 32 and 48 px each in 32-bit colour with alpha and in 8-bit colour
# (256 colours, with a transparency mask) for old displays and remote sessions, and 256 px in
# 32-bit colour, stored as PNG as Windows expects at that size.
png() { echo "data/icons/hicolor/${1}x${1}/apps/$id.png"; }
entries=()
for size in 16 24 32 48; do
    entries+=("$(png "$size")" "(" "$(png "$size")" +dither -colors 256 ")")
done
entries+=("$(png 256)")
convert "${entries[@]}" src/win32/StateReceive.ico
echo "Rendered $svg at 16 to 256 px, and src/win32/StateReceive.ico."

#!/usr/bin/env bash
# Renders the program's icon at the sizes a desktop asks for; the PNGs are committed, so the build
# needs no SVG support. Run after changing quillon.svg (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128 256; do
    rsvg-convert -w "$size" -h "$size" -o "quillon-$size.png" quillon.svg
done

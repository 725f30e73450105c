#!/usr/bin/env bash
# Renders the window pictures from their SVG sources; the PNGs are committed, so the build needs
# no SVG support. Run after changing an SVG (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
    rsvg-convert -w 16 -h 16 -o "${svg%.svg}.png" "$svg"
done

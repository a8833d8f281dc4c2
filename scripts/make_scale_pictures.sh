#!/usr/bin/env bash
# Draws the colour bar pictures of the perceptual scales in docs/scales/ with
# the built program itself, one batch run per scale, written as PNG by the
# program. Run after a build: bash scripts/make_scale_pictures.sh [program]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$here/build/tessaview}")"
out="$here/docs/scales"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# UNIT= must hold something; a blank shows nothing after the top label.
# Eight rows of 256 cells running 0..255 from left to right, so the grid shows
# the scale's central part cell by cell above the bar of the whole scale.
{
  echo "2048 1 256 8"
  echo "1 Fraction"
  echo "0"
  echo "255"
  for r in $(seq 1 8); do
    for c in $(seq 1 256); do echo "$c $r $((c - 1))"; done
  done
} > "$work/bar.txt"

cd "$work"   # the settings file of these runs stays here
for scale in Viridis Cividis Magma Inferno Plasma Turbo CoolWarm; do
  name="$(echo "$scale" | tr '[:upper:]' '[:lower:]')"
  QT_QPA_PLATFORM=offscreen "$program" LOAD=bar.txt "MAP=Fraction,99%" "SAVE=$out/$name.png" \
      "COLOR=$scale" INVERT=NO PIXEL=2 RANGE=0,255 FACT=1 "UNIT= "
  echo "wrote $out/$name.png"
done

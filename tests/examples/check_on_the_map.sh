#!/usr/bin/env bash
# Runs README's "On the map" commands as written: examples/make_coast.py
# makes the raster and the vectors, and the batch run draws the picture
# README shows, pixel for pixel docs/bay-on-the-map.png.
#   check_on_the_map.sh PROGRAM SOURCE
set -u
program=$1 source=$2
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/examples" "$work/build" && ln -s "$program" "$work/build/tessaview"
cp "$source/examples/make_coast.py" "$work/examples/"
cd "$work" || exit 1
export QT_QPA_PLATFORM=offscreen
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$python" examples/make_coast.py bay || fail "make_coast.py ended with status $?"
cd bay || exit 1
../build/tessaview LOAD=bay.tif MAP=Depth,90% SAVE=bay.png COLOR=Viridis INVERT=NO PIXEL=3 \
    RANGE=0,120 FACT=1 UNIT=m NODATACOLOR=#d2c8a0 OVERLAY=coast.geojson OVERLAY=survey.gpkg \
    GRATICULE=0.25 || fail "the run ended with status $?"
"$python" - "$source/docs/bay-on-the-map.png" <<'PY' || fail "bay.png is not docs/bay-on-the-map.png"
import sys
from PIL import Image
drawn, shown = Image.open("bay.png").convert("RGB"), Image.open(sys.argv[1]).convert("RGB")
assert drawn.size == shown.size and drawn.tobytes() == shown.tobytes()
PY
# Over the same grid with the lines in red: only the lines' pixels differ.
../build/tessaview LOAD=bay.tif MAP=Depth,90% SAVE=red.png COLOR=Viridis INVERT=NO PIXEL=3 \
    RANGE=0,120 FACT=1 UNIT=m NODATACOLOR=#d2c8a0 OVERLAY="coast.geojson;survey.gpkg" \
    OVERLAYCOLOR=#e00000 GRATICULE=0.25 || fail "the red run ended with status $?"
"$python" - <<'PY' || fail "the red picture is not the black one recoloured"
from PIL import Image
black, red = Image.open("bay.png").convert("RGB"), Image.open("red.png").convert("RGB")
assert black.size == red.size
lines = 0
for b, r in zip(black.getdata(), red.getdata()):
    if b != r:
        assert b == (0, 0, 0) and r == (224, 0, 0), (b, r)
        lines += 1
assert lines > 1000, lines
PY
[ $failures -eq 0 ] || exit 1
echo "README's On the map commands draw what it shows"

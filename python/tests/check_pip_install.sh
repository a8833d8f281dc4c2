#!/usr/bin/env bash
# pip install --no-build-isolation . in a fresh virtual environment made with
# --system-site-packages, from a copy of the sources, then the installed
# module's picture against the batch run's file:
#   check_pip_install.sh SOURCE_FOLDER TESSAVIEW_PROGRAM
set -euo pipefail
source=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude='*.egg-info' -cf - . | tar -C "$work/src" -xf -
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} \
  "$work/venv/bin/pip" install --no-build-isolation --no-deps --no-index -q "$work/src" >"$work/pip.log" 2>&1 \
  || { cat "$work/pip.log" >&2; exit 1; }
(cd "$work" && QT_QPA_PLATFORM=offscreen "$program" LOAD="$source/examples/survey.txt" MAP=Depth,90% SAVE=batch.png \
   COLOR=Viridis INVERT=NO PIXEL=3 RANGE=0,200 FACT=1 UNIT=m NODATA=-9999 NODATACOLOR=#808080)
cd "$work"
"$work/venv/bin/python" - "$source/examples/survey.txt" "$work/venv" <<'PY'
import sys
import tessaview
assert tessaview.__file__.startswith(sys.argv[2]), tessaview.__file__
picture = tessaview.draw(tessaview.read(sys.argv[1]), "Depth", 90, "Viridis", pixel=3, range=(0, 200), unit="M",
                         nodata=-9999, nodata_color="#808080")
picture.save("module.png")
assert open("module.png", "rb").read() == open("batch.png", "rb").read(), "the pictures differ"
# A raster is read as the program reads it, wherever its reader runs.
import numpy
from osgeo import gdal
values = numpy.arange(12, dtype=numpy.float32).reshape(3, 4)
dataset = gdal.GetDriverByName("GTiff").Create("small.tif", 4, 3, 1, gdal.GDT_Float32)
dataset.GetRasterBand(1).WriteArray(values)
dataset = None
numpy.testing.assert_array_equal(tessaview.read("small.tif").values(1), values)
PY
echo "1 passed, 0 failed: pip install --no-build-isolation . gives the batch run's picture"

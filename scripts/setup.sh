#!/usr/bin/env bash
# Installs the Debian packages Tessaview needs when any is missing.
#   setup.sh              what building, testing and packaging need
#   setup.sh --program    only what building the program needs
#   setup.sh ... PACKAGE  also PACKAGE (a script's own extra tool)
set -euo pipefail

# The compiler, Qt (with Qt Charts for the cell plot, and the OpenGL files its
# build needs, and Qt Svg to save it),
# the picture font, GDAL (raster files: GeoTIFF, netCDF, HDF5, GRIB, ...),
# libseccomp (the raster reader's confinement), netCDF and HDF5 (the reader's
# own look at such files, beside GDAL's), zlib (the PNG pictures) and
# PROJ's header (latitude and longitude, the library opened at run time):
# enough to build and run the program.
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libgl1-mesa-dev fonts-dejavu-core
          libgdal-dev libseccomp-dev libnetcdf-dev libhdf5-dev zlib1g-dev libproj-dev)
if [ "${1:-}" = --program ]; then
  shift
else
  # The tests and benchmarks; desktop-file-utils and appstream check the
  # installed desktop entry and metainfo; dpkg-dev finds the Debian package's
  # library dependencies and file lets CPack strip the program; groff-base
  # formats the man page for its check; parallel runs the many-dates example;
  # the animations' check decodes their frames with Pillow (and numpy) and
  # ffmpeg, checks them with pngcheck and makes its netCDF file with GDAL's
  # Python bindings, which the animation example's script uses too; gdal-bin's
  # gdalinfo is what the raster tests hold the driver order against.
  packages+=(libgtest-dev libbenchmark-dev desktop-file-utils appstream dpkg-dev file groff-base
             parallel ffmpeg pngcheck python3-pil python3-numpy python3-gdal gdal-bin)
  # The Python module: pybind11 builds it; pytest, numpy, xarray and GDAL's
  # bindings test it; setuptools, wheel and venv install it with pip;
  # matplotlib is what its benchmark compares with.
  packages+=(python3-dev pybind11-dev python3-pybind11 python3-pytest python3-numpy python3-xarray
             python3-gdal python3-setuptools python3-wheel python3-venv python3-pip python3-matplotlib)
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

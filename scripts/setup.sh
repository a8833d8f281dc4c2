#!/usr/bin/env bash
# Installs the Debian packages Tessaview needs when any is missing.
set -euo pipefail

# desktop-file-utils and appstream check the installed desktop entry and
# metainfo; dpkg-dev finds the Debian package's library dependencies;
# libgdal-dev reads raster files (GeoTIFF, netCDF, HDF5, GRIB, ...).
packages=(g++ cmake ninja-build qt6-base-dev libgl1-mesa-dev fonts-dejavu-core
          libgtest-dev libbenchmark-dev desktop-file-utils appstream dpkg-dev libgdal-dev)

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

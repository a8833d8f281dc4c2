#!/usr/bin/env bash
# Builds Tessaview and its Debian package with CPack, checks the package, and
# leaves tessaview_<version>_<arch>.deb in the project folder:
#   apt install ./tessaview_*.deb   (as root; sudo apt ... otherwise)
set -euo pipefail
cd "$(dirname "$0")/.."
# lintian checks the package as Debian would.
bash scripts/setup.sh lintian
# The package holds the program alone; a build/ that a test run made serves as it is.
bash scripts/build.sh --program
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb="tessaview_${version}_$(dpkg --print-architecture).deb"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config build/CPackConfig.cmake -G DEB -B "$out" >"$out/cpack.log" \
  || { cat "$out/cpack.log" >&2; exit 1; }
bash tests/packaging/check_install.sh package "$PWD/build" "$PWD" "$version" "$out/$deb"
mv "$out/$deb" .
dpkg-deb -I "$deb"
echo "Wrote $PWD/$deb"
# The Python module, python3-tessaview, where the build made it.
if grep -q '^TESSAVIEW_PYTHON:BOOL=ON' build/CMakeCache.txt; then
  pydeb=$(bash python/package_deb.sh "$PWD/build" "$version" "$out")
  mv "$pydeb" .
  echo "Wrote $PWD/$(basename "$pydeb")"
fi

#!/usr/bin/env bash
# Builds python3-tessaview_<version>_<arch>.deb, the Python module for
# Debian's own Python, from a CMake build folder that holds it, and checks it
# with lintian:
#   python/package_deb.sh BUILD VERSION OUT_FOLDER
set -euo pipefail
build=$1 version=$2 out=$3
arch=$(dpkg --print-architecture)
name=python3-tessaview
root=$(mktemp -d)
chmod 0755 "$root"
trap 'rm -rf "$root"' EXIT

cmake --build "$build" --target _tessaview >/dev/null
DESTDIR="$root" cmake --install "$build" --component python --prefix /usr >/dev/null
package="$root/usr/lib/python3/dist-packages/tessaview"
module=$(find "$package" -name '_tessaview*.so')
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$module"
chmod 0644 "$module"
# The raster reader program, where the build has one, runs from beside the module.
binaries=("$module")
if [ -e "$package/tessaview-raster-reader" ]; then
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$package/tessaview-raster-reader"
  binaries+=("$package/tessaview-raster-reader")
fi

doc="$root/usr/share/doc/$name"
mkdir -p "$doc"
cp packaging/copyright "$doc/copyright"
sed -e "s/^tessaview /$name /" "$build/packaging/changelog" | gzip -9n > "$doc/changelog.gz"

# The libraries the module links, as Debian names them; the picture font
# and Qt's offscreen platform are loaded at run time.
mkdir -p "$root/debian" "$root/DEBIAN"
printf 'Source: tessaview\n\nPackage: %s\nArchitecture: any\n' "$name" > "$root/debian/control"
libraries=$(cd "$root" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
rm -rf "$root/debian"
python=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
next=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % (sys.version_info[0], sys.version_info[1] + 1))')
cat > "$root/DEBIAN/control" <<CONTROL
Package: $name
Source: tessaview
Version: $version
Architecture: $arch
Maintainer: Tessaview developers <tessaview@localhost>
Installed-Size: $(du -sk "$root/usr" | cut -f1)
Depends: python3 (>= $python), python3 (<< $next), python3-numpy, fonts-dejavu-core, qt6-qpa-plugins, $libraries
Suggests: python3-xarray
Section: python
Priority: optional
Description: Tessaview's map pictures from Python
 The tessaview module reads the data files Tessaview reads, takes NumPy
 arrays and xarray DataArrays, and draws the program's pictures, with their
 colour bar and labels, byte for byte as its batch run saves them.
CONTROL
deb="$out/${name}_${version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
if command -v lintian >/dev/null; then
  # The Maintainer and changelog address is a placeholder until the project has one.
  errors=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E: ' | grep -Ev ' bogus-mail-host(-in-debian-changelog)? ' || true)
  [ -z "$errors" ] || { echo "lintian: $errors" >&2; exit 1; }
fi
# The packaged module is the one imported, and draws what the build's own draws.
dpkg-deb -x "$deb" "$root/unpacked"
check='import sys, tessaview
assert tessaview.__file__.startswith(sys.argv[2]), tessaview.__file__
picture = tessaview.draw(tessaview.read(sys.argv[1]), "Depth", scale="Viridis", pixel=2, range=(0, 200))
sys.stdout.buffer.write(picture._repr_png_())'
draw() { PYTHONPATH="$1" /usr/bin/python3 -c "$check" examples/survey.txt "$1" | sha256sum; }
[ "$(draw "$root/unpacked/usr/lib/python3/dist-packages")" = "$(draw "$build/python")" ] \
  || { echo "the packaged module draws otherwise than the build's" >&2; exit 1; }
echo "$deb"

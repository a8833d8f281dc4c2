#!/usr/bin/env bash
# Checks what `cmake --install` and the Debian package put in place.
#   check_install.sh files    BUILD SOURCE VERSION  installed tree, man page, a run from elsewhere
#   check_install.sh validate BUILD SOURCE VERSION  desktop-file-validate and appstreamcli
#   check_install.sh package  BUILD SOURCE VERSION [DEB]
#                                                   CPack's .deb (or DEB, already built):
#                                                   name, Depends, contents
# Exits 77 (CTest's skip) when the tools a check needs are not on this machine.
set -euo pipefail

mode=$1 build=$2 source=$3 version=$4 given_deb=${5:-}
app_id=io.github.tessaview.Tessaview
icon_sizes=(16 22 24 32 48 64 128 256 512)
skip=77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The files every install holds, relative to the prefix.
expected_files() {
  echo bin/tessaview
  echo share/applications/$app_id.desktop
  echo share/metainfo/$app_id.metainfo.xml
  echo share/man/man1/tessaview.1.gz
  echo share/doc/tessaview/copyright
  echo share/doc/tessaview/changelog.gz
  echo share/doc/tessaview/README.md
  echo share/doc/tessaview/examples/survey.txt
  echo share/doc/tessaview/examples/small.txt
  echo share/doc/tessaview/examples/grids/grid20040301001.txt
  echo share/doc/tessaview/examples/make_grids.sh
  echo share/doc/tessaview/examples/many-dates/dates.txt
  echo share/doc/tessaview/examples/many-dates/parallel.sh
  for side in "${icon_sizes[@]}"; do echo "share/icons/hicolor/${side}x${side}/apps/tessaview.png"; done
  # A build with GDAL reads rasters in its reader program.
  if [ -x "$build/tessaview-raster-reader" ]; then echo libexec/tessaview/tessaview-raster-reader; fi
}

install_into() {
  cmake --install "$build" --prefix "$1" >/dev/null
}

# Width and height of a PNG, from its header.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
  echo "$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))x$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))"
}

batch_run() { # program folder SAVE-value
  (cd "$2" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$1" \
     "LOAD=$source/examples/survey.txt" "MAP=Depth,90%" "SAVE=$3" COLOR=Spectrum INVERT=NO \
     PIXEL=3 RANGE=0,200 FACT=1 UNIT=m)
}

# The installed examples are files git tracks, never what a run of the
# README's examples left beside them (pictures, settings, data); the scripts
# can be run.
check_examples() {
  local examples=$1 file
  for file in make_grids.sh many-dates/parallel.sh many-dates/render_date.sh many-dates/slurm-array.sh; do
    [ -x "$examples/$file" ] || fail "examples/$file is not installed executable"
  done
  if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "note: $source is no git checkout; the installed examples are not compared with git's"
    return
  fi
  local tracked
  tracked=$(git -C "$source" ls-files -- examples | sed 's|^examples/||')
  while read -r file; do
    grep -qxF -- "$file" <<<"$tracked" || fail "installed example is no file git tracks: examples/$file"
  done < <(cd "$examples" && find . -type f -o -type l | sed 's|^\./||')
}

check_files() {
  local prefix=$work/prefix
  install_into "$prefix"
  while read -r file; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
  done < <(expected_files)
  [ -x "$prefix/bin/tessaview" ] || fail "bin/tessaview is not executable"
  check_examples "$prefix/share/doc/tessaview/examples"

  for side in "${icon_sizes[@]}"; do
    local icon=$prefix/share/icons/hicolor/${side}x${side}/apps/tessaview.png
    [ -f "$icon" ] || continue
    local size
    size=$(png_size "$icon")
    [ "$size" = "${side}x${side}" ] || fail "$icon is $size, expected ${side}x${side}"
  done

  local desktop=$prefix/share/applications/$app_id.desktop
  grep -qx 'Exec=tessaview %f' "$desktop" || fail "desktop entry: no 'Exec=tessaview %f'"
  grep -qx 'Icon=tessaview' "$desktop" || fail "desktop entry: no 'Icon=tessaview'"
  for mime in text/plain image/tiff application/x-netcdf; do
    grep -Eq "^MimeType=(.*;)?$mime;" "$desktop" || fail "desktop entry: no $mime MimeType"
  done
  for category in Science Graphics; do
    grep -Eq "^Categories=(.*;)?$category;" "$desktop" || fail "desktop entry: no $category category"
  done
  local metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "metainfo: launchable does not name $app_id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo: no release $version"

  local changelog=$prefix/share/doc/tessaview/changelog.gz
  [ -f "$changelog" ] && { zcat "$changelog" | head -n 1 | grep -qF "tessaview ($version) "; } \
    || fail "changelog.gz does not begin with an entry for $version"

  local man=$work/tessaview.1
  zcat "$prefix/share/man/man1/tessaview.1.gz" >"$man" || fail "man page: not gzip"
  grep -q "^\.TH TESSAVIEW 1 .*\"tessaview $version\"" "$man" || fail "man page: no title for $version"
  if command -v groff >/dev/null; then
    local warnings
    warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1) || fail "groff cannot format the man page"
    [ -z "$warnings" ] || fail "groff warns on the man page: $warnings"
    local text
    text=$(groff -man -Tutf8 -P-cbou "$man" 2>/dev/null)
    local section
    for section in 0 1 2; do
      awk '/^EXIT STATUS/{on=1; next} /^[A-Z]/{on=0} on' <<<"$text" | grep -Eq "^ +$section( |$)" \
        || fail "man page: exit status $section not described"
    done
    for word in LOAD= MAP= SAVE= COLOR= INVERT= PIXEL= RANGE= FACT= UNIT= MULT= POSTER= \
                --help --version --items --json "EXIT STATUS" tessaview.INI EXAMPLES "DATA FILE" \
                TESSAVIEW_THREADS; do
      grep -qF -- "$word" <<<"$text" || fail "man page: '$word' missing"
    done
  else
    echo "note: groff not found; man page formatting not checked"
  fi
  if command -v man >/dev/null && ! man -l "$prefix/share/man/man1/tessaview.1.gz" >/dev/null 2>&1; then
    fail "man -l cannot show the man page"
  fi

  # The installed program works from any folder, writes the same picture as
  # the built one and keeps its settings in the folder it was started from.
  mkdir -p "$work/elsewhere" "$work/built"
  batch_run "$prefix/bin/tessaview" "$work/elsewhere" pic || fail "installed program: batch run exit $?"
  batch_run "$build/tessaview" "$work/built" pic || fail "built program: batch run exit $?"
  [ -f "$work/elsewhere/pic.BMP" ] || fail "installed program wrote no pic.BMP"
  [ -f "$work/elsewhere/tessaview.INI" ] || fail "installed program wrote no tessaview.INI in its start folder"
  cmp -s "$work/elsewhere/pic.BMP" "$work/built/pic.BMP" \
    || fail "installed and built program draw different pictures"

  # The installed program finds its raster reader under any prefix.
  if [ -x "$build/tessaview-raster-reader" ]; then
    printf 'ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n' >"$work/grid.asc"
    (cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u TESSAVIEW_RASTER_READER \
       QT_QPA_PLATFORM=offscreen "$prefix/bin/tessaview" "LOAD=$work/grid.asc" "MAP=Band 1,90%" SAVE=grid \
       COLOR=Spectrum INVERT=NO PIXEL=3 RANGE=0,6 FACT=1 UNIT=m) \
      || fail "installed program: raster batch run exit $?"
    [ -f "$work/elsewhere/grid.BMP" ] || fail "installed program drew no raster"
  fi
}

check_validators() {
  local prefix=$work/prefix ran=0
  install_into "$prefix"
  if command -v desktop-file-validate >/dev/null; then
    ran=1
    desktop-file-validate "$prefix/share/applications/$app_id.desktop" \
      || fail "desktop-file-validate rejects the desktop entry"
  else
    echo "note: desktop-file-validate not found (desktop-file-utils)"
  fi
  if command -v appstreamcli >/dev/null; then
    ran=1
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" \
      || fail "appstreamcli rejects the metainfo"
  else
    echo "note: appstreamcli not found (appstream)"
  fi
  [ $ran -eq 1 ] || exit $skip
}

check_package() {
  for tool in cpack dpkg-deb dpkg; do
    command -v $tool >/dev/null || { echo "note: $tool not found"; exit $skip; }
  done
  local name deb
  name=tessaview_${version}_$(dpkg --print-architecture).deb
  if [ -n "$given_deb" ]; then
    deb=$given_deb
    [ "$(basename "$deb")" = "$name" ] || fail "$deb is not named $name"
  else
    local out=$work/package
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$work/cpack.log" 2>&1 \
      || { cat "$work/cpack.log" >&2; fail "cpack failed"; return; }
    deb=$out/$name
  fi
  [ -f "$deb" ] || { fail "no $deb"; return; }

  [ "$(dpkg-deb -f "$deb" Package)" = tessaview ] || fail "package name is not tessaview"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g qt6-qpa-plugins fonts-dejavu-core; do
    tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$package" \
      || fail "Depends does not name $package"
  done

  # The program itself never links GDAL; its raster reader does, and the
  # package needs GDAL's library, found through shlibdeps.
  if readelf -d "$build/tessaview" 2>/dev/null | grep -q 'NEEDED.*libgdal'; then
    fail "the program links GDAL; only its raster reader may"
  fi
  if readelf -d "$build/tessaview-raster-reader" 2>/dev/null | grep -q 'NEEDED.*libgdal'; then
    tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -q '^libgdal[0-9]' \
      || fail "Depends does not name the GDAL library package"
  fi

  local contents
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  while read -r file; do
    grep -qx "./usr/$file" <<<"$contents" || fail "package lacks /usr/$file"
  done < <(expected_files)
  # The program is stripped (CPack needs file(1) for it).
  local bin=$work/deb-root
  dpkg-deb -x "$deb" "$bin"
  check_examples "$bin/usr/share/doc/tessaview/examples"
  if command -v file >/dev/null; then
    file -b "$bin/usr/bin/tessaview" | grep -q ', stripped' || fail "the packaged program is not stripped"
  else
    fail "file(1) is missing: CPack cannot strip the program"
  fi
  if command -v lintian >/dev/null; then
    # The Maintainer and changelog address is a placeholder until the project has one.
    local errors
    errors=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E: ' | grep -Ev ' bogus-mail-host(-in-debian-changelog)? ' || true)
    [ -z "$errors" ] || fail "lintian: $errors"
  else
    echo "note: lintian not found; scripts/package.sh runs it"
  fi
  if grep -v '^\./usr/' <<<"$contents" | grep -q .; then
    fail "package puts files outside /usr: $(grep -v '^\./usr/' <<<"$contents" | tr '\n' ' ')"
  fi
}

case $mode in
  files) check_files ;;
  validate) check_validators ;;
  package) check_package ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
[ $failures -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all $mode checks passed"

#!/usr/bin/env bash
# Runs the README's series and poster commands on examples/grids/ as written
# (in a copy of the folder) and checks the pictures they name.
#   check_examples.sh PROGRAM SOURCE
set -u
program=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source/examples/grids" "$work/grids"
mkdir -p "$work/build" && ln -s "$program" "$work/build/tessaview"
cd "$work/grids" || exit 1
export QT_QPA_PLATFORM=offscreen
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

../build/tessaview LOAD=grid.txt MULT=3,03/01/2004 MAP=Depth,90% SAVE=out COLOR=Heat \
    INVERT=NO PIXEL=4 RANGE=0,100 FACT=1 UNIT=m || fail "the series run ended with status $?"
for k in 001 002 003; do
  [ -s "out20040301${k}000+00100+00.BMP" ] || fail "the series wrote no out20040301${k}000+00100+00.BMP"
done
../build/tessaview LOAD=grid.txt MULT=3,03/01/2004 POSTER=2,C MAP=Temperature,90% SAVE=out \
    COLOR=Spectrum INVERT=NO PIXEL=4 RANGE=10,20 FACT=1 UNIT=C || fail "the poster run ended with status $?"
poster=POSTERout20040301-20040302003100-01200-01.BMP
[ -s "$poster" ] || fail "the poster run wrote no $poster"
# Three tiles of 24 x 16 cells at 4 pixels a row of days, two days: 3 * (24 + 2) * 4 wide.
if [ -s "$poster" ]; then
  size=$(od -An -tu4 -j18 -N8 "$poster" | tr -s ' ' ' ')
  read -r width height <<<"$size"
  [ "$width" = 312 ] || fail "the poster is $width pixels wide, not 312"
fi
[ $failures -eq 0 ] || exit 1
echo "the README's series and poster commands write what it says"

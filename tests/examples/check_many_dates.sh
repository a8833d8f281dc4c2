#!/usr/bin/env bash
# Runs examples/many-dates/parallel.sh over four dates, once for series and
# once for posters, and checks that every task wrote its pictures and its own
# tessaview.INI in its own folder, each picture byte for byte the one a
# direct single run for that date writes; and that a date without data
# files fails with a status.
#   check_many_dates.sh PROGRAM SOURCE
# Exits 77 (CTest's skip) without GNU parallel, except in CI, where
# scripts/setup.sh has installed it and its absence is a failure.
set -u
program=$1 source=$2
if ! command -v parallel >/dev/null 2>&1; then
  echo "GNU parallel is not installed (scripts/setup.sh installs it)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export QT_QPA_PLATFORM=offscreen
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Four dates over a month's end; the posters of two days need a fifth day.
printf '%s\n' 02/27/2004 02/28/2004 02/29/2004 03/01/2004 > dates.txt
stamps=(20040227 20040228 20040229 20040301)
bash "$source/examples/make_grids.sh" grids grid 02/27/2004 5 3 || exit 1

# expected MODE STAMP: the pictures a task of that date writes.
expected() {
  local k next
  if [ "$1" = series ]; then
    for k in 001 002 003; do echo "out$2${k}000+00100+00.BMP"; done
  else
    next=$(date -u -d "$2 + 1 day" +%Y%m%d)
    echo "POSTERout$2-${next}003100-01200-01.BMP"
  fi
}

for mode in series poster; do
  days=; [ $mode = poster ] && days=2
  TESSAVIEW=$program GRIDS=grids OUT=$mode DAYS=$days JOBS=4 \
    bash "$source/examples/many-dates/parallel.sh" dates.txt >"$mode.log" 2>&1 \
    || { fail "parallel.sh ($mode) ended with status $?"; cat "$mode.log"; }
  for i in "${!stamps[@]}"; do
    stamp=${stamps[i]}
    IFS=/ read -r month day year <<<"$(sed -n "$((i + 1))p" dates.txt)"
    # The direct run of the same date, in a folder of its own.
    mkdir -p "direct-$mode-$stamp"
    (cd "direct-$mode-$stamp" && if [ $mode = series ]; then
       "$program" LOAD="$work/grids/grid.txt" MULT="3,$month/$day/$year" MAP=Depth,90% SAVE=out \
         COLOR=Heat INVERT=NO PIXEL=4 RANGE=0,100 FACT=1 UNIT=m
     else
       "$program" LOAD="$work/grids/grid.txt" MULT="3,$month/$day/$year" POSTER=2,C \
         MAP=Temperature,90% SAVE=out COLOR=Spectrum INVERT=NO PIXEL=4 RANGE=10,20 FACT=1 UNIT=C
     fi) >/dev/null 2>&1 || fail "the direct $mode run of $stamp ended with status $?"
    # Each task's folder holds exactly its pictures and its own settings file.
    want=$( (expected $mode "$stamp"; echo tessaview.INI) | sort)
    have=$(ls -A "$mode/$stamp" 2>/dev/null | sort)
    [ "$have" = "$want" ] || fail "$mode/$stamp holds [$(echo $have)], not [$(echo $want)]"
    for picture in $(expected $mode "$stamp"); do
      if [ ! -s "$mode/$stamp/$picture" ]; then
        fail "the $mode task of $stamp wrote no $picture"
      elif ! cmp -s "$mode/$stamp/$picture" "direct-$mode-$stamp/$picture"; then
        fail "$mode/$stamp/$picture differs from the direct run's picture"
      fi
    done
    # The settings file is the task's own: it names the last file its run read.
    last=$stamp; [ $mode = poster ] && last=$(date -u -d "$stamp + 1 day" +%Y%m%d)
    grep -qxF "Map=$work/grids/grid${last}003.txt" "$mode/$stamp/tessaview.INI" 2>/dev/null \
      || fail "$mode/$stamp/tessaview.INI does not name grid${last}003.txt"
  done
done
# A date without data files fails its task, and the run says so by its status.
printf '%s\n' 02/27/2004 06/01/1999 > gap.txt
TESSAVIEW=$program GRIDS=grids OUT=gap JOBS=1 \
  bash "$source/examples/many-dates/parallel.sh" gap.txt >gap.log 2>&1
status=$?
[ $status -eq 1 ] || { fail "parallel.sh over a date without files ended with status $status, not 1"; cat gap.log; }
ls gap/19990601/*.BMP >/dev/null 2>&1 && fail "the task of a date without files wrote a picture"

[ $failures -eq 0 ] || exit 1
echo "parallel.sh wrote every date's pictures, each as a direct run writes it"

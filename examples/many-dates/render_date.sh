#!/usr/bin/env bash
# One task of the many-dates examples: draws the pictures of one date in a
# working folder of its own, so each run keeps its own tessaview.INI.
#   render_date.sh MM/DD/YYYY
# writes OUT/YYYYMMDD/: the series of that date (COUNT numbered files), or
# with DAYS=N the poster of N days from that date, and the run's tessaview.INI.
#
# Environment (paths may be relative to the folder it is started from):
#   TESSAVIEW  the program (default: tessaview on PATH)
#   GRIDS      the folder of numbered data files grid<YYYYMMDD><NNN>.txt (default: grids)
#   OUT        the folder that gets a working folder per date (default: out)
#   COUNT      numbered files a day (default: 3)
#   DAYS       unset: a series; a number: a poster of that many days
set -euo pipefail
if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]{2}/[0-9]{2}/[0-9]{4}$ ]]; then
  echo "usage: $0 MM/DD/YYYY" >&2
  exit 2
fi
date=$1
IFS=/ read -r month day year <<<"$date"
stamp=$year$month$day

absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
program=${TESSAVIEW:-tessaview}
case $program in */*) program=$(absolute "$program") ;; esac
grids=$(absolute "${GRIDS:-grids}")
folder=$(absolute "${OUT:-out}")/$stamp
count=${COUNT:-3}

mkdir -p "$folder"
cd "$folder"
# No window and no note waiting for OK: a problem goes to standard error and
# the exit status, where parallel and Slurm see it.
export QT_QPA_PLATFORM=offscreen
if [ -z "${DAYS:-}" ]; then
  exec "$program" LOAD="$grids/grid.txt" MULT="$count,$date" MAP=Depth,90% SAVE=out \
    COLOR=Heat INVERT=NO PIXEL=4 RANGE=0,100 FACT=1 UNIT=m
else
  exec "$program" LOAD="$grids/grid.txt" MULT="$count,$date" POSTER="$DAYS,C" \
    MAP=Temperature,90% SAVE=out COLOR=Spectrum INVERT=NO PIXEL=4 RANGE=10,20 FACT=1 UNIT=C
fi

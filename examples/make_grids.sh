#!/usr/bin/env bash
# Writes small numbered map data files for the series and poster examples:
#   make_grids.sh FOLDER BASE MM/DD/YYYY DAYS COUNT
# writes FOLDER/BASE<YYYYMMDD><NNN>.txt for COUNT files a day over DAYS days
# from the date on, as a series (MULT=COUNT,MM/DD/YYYY) or a poster
# (POSTER=DAYS) reads them. Each file is a 24 x 16 grid with two map items,
# Depth (0..100 m) and Temperature, a front that moves with the hour of the
# file and the day. examples/grids/ holds its output for 03/01/2004, 2 days,
# 3 files a day. Deterministic: the same files every time.
set -euo pipefail
if [ $# -ne 5 ]; then
  echo "usage: $0 FOLDER BASE MM/DD/YYYY DAYS COUNT" >&2
  exit 2
fi
folder=$1 base=$2 first=$3 days=$4 count=$5
IFS=/ read -r month day year <<<"$first"
mkdir -p "$folder"
for ((d = 0; d < days; d++)); do
  stamp=$(date -u -d "$year-$month-$day + $d day" +%Y%m%d)
  for ((k = 1; k <= count; k++)); do
    awk -v step=$((d * count + k - 1)) 'BEGIN {
      cols = 24; rows = 16
      # Cells on land (the top-left corner) are left out: they stay empty.
      n = 0
      for (r = 1; r <= rows; r++) for (c = 1; c <= cols; c++) if (c + r > 6) n++
      printf "%d 2 %d %d\n2 Depth\n1 Temperature\n4.0 0\n18.0 100\n", n, cols, rows
      for (r = 1; r <= rows; r++) for (c = 1; c <= cols; c++) {
        if (c + r <= 6) continue
        depth = 100 * (c + r - 6) / (cols + rows - 6)
        front = (c - 2 * step - 4) / 3.0
        temp = 11 + 5 * (1 - front / sqrt(1 + front * front)) / 2 + r / 8.0
        printf "%d %d %.2f %.1f\n", c, r, temp, depth
      }
    }' >"$folder/$(printf '%s%s%03d.txt' "$base" "$stamp" "$k")"
  done
done

#!/usr/bin/env bash
# Draws the pictures of every date in a list on this machine, one task per
# date through GNU parallel, each in its own working folder (render_date.sh):
#   parallel.sh [DATES]          (default: dates.txt beside this script)
# DATES holds one MM/DD/YYYY a line. JOBS sets the tasks at once (default:
# one a core); TESSAVIEW, GRIDS, OUT, COUNT and DAYS pass on to each task.
# After the first failing task no new one starts; the exit status is the
# number of tasks that failed (0: every picture written).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dates=${1:-$here/dates.txt}
exec parallel --will-cite --jobs "${JOBS:-100%}" --halt soon,fail=1 --tag --line-buffer \
  bash "$here/render_date.sh" {} :::: "$dates"

#!/usr/bin/env bash
# Draws the pictures of every date in a list on a Slurm cluster: one array
# task per date, each in its own working folder (render_date.sh). Submit it
# from this folder with one task per line of the list:
#   sbatch --array=1-$(wc -l < dates.txt) slurm-array.sh
# (for thousands of dates, throttle with --array=1-5000%200 and mind the
# cluster's MaxArraySize). DATES names another list (one MM/DD/YYYY a line);
# TESSAVIEW, GRIDS, OUT, COUNT and DAYS pass on to each task, and relative
# paths are taken from the folder sbatch was run in, which must be shared
# with the compute nodes.
#SBATCH --job-name=tessaview-dates
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail
# sbatch runs a copy of this script, so the folder it came from is the
# submit folder, not the script's own.
here=${SLURM_SUBMIT_DIR:-$PWD}
dates=${DATES:-$here/dates.txt}
task=${SLURM_ARRAY_TASK_ID:?run through sbatch --array}
date=$(sed -n "${task}p" "$dates")
if [ -z "$date" ]; then
  echo "no date on line $task of $dates" >&2
  exit 2
fi
exec bash "$here/render_date.sh" "$date"

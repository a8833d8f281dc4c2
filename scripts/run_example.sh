#!/usr/bin/env bash
# Builds the program alone and draws the bundled survey in a batch run:
# writes survey-depth.BMP in the current folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh" --program
"$here/build/tessaview" "LOAD=$here/examples/survey.txt" "MAP=Depth,90%" SAVE=survey-depth \
    COLOR=Spectrum INVERT=NO PIXEL=3 RANGE=0,200 FACT=1 UNIT=m
echo "Wrote $(pwd)/survey-depth.BMP (depth 0 to 200 m of examples/survey.txt, 3 pixels a cell);"
echo "its settings went to $(pwd)/tessaview.INI. Open the window on it: $here/build/tessaview $here/examples/survey.txt"

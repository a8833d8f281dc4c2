# What the whole-process benchmarks share; sourced by bench/time_*.sh.

# install_missing COMMAND PACKAGE: the Debian package when COMMAND is missing.
install_missing() {
  command -v "$1" >/dev/null 2>&1 && return
  local sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing $2 for $1" >&2
  $sudo apt-get install -y "$2" >/dev/null || { $sudo apt-get update >/dev/null && $sudo apt-get install -y "$2" >/dev/null; }
}

# gdaldem to compare with and /usr/bin/time for peak memory (only the
# benchmarks need them), and the built tools named.
need_tools() {   # need_tools BUILD TOOL...
  local build=$1 tool; shift
  install_missing gdaldem gdal-bin
  [ -x /usr/bin/time ] || install_missing /usr/bin/time time
  for tool in "$@"; do
    [ -x "$build/$tool" ] || { echo "build $build/$tool first" >&2; exit 1; }
  done
}

# median < numbers: the median of one number a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME COMMAND...: one warm-up, then $runs runs; the medians of the
# wall seconds and of the peak MiB go to seconds[NAME] and peak[NAME]
# (associative arrays the caller declares).
measure() {
  local name="$1"; shift
  "$@" >/dev/null 2>&1
  : > "$name.times"
  for ((i = 0; i < runs; ++i)); do
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$name.log" "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -F': ' '/Maximum resident set size/ { m = $2 / 1024 }
      END { print e - s, m }' "$name.log" >> "$name.times"
  done
  seconds[$name]=$(cut -d' ' -f1 "$name.times" | median)
  peak[$name]=$(cut -d' ' -f2 "$name.times" | median)
}

# ascii_grid GRID VALUES COLUMNS ROWS > ASC: the first value of each cell line
# of a make_grid file as an ESRI ASCII grid, a grid row a line, top row first.
ascii_grid() {
  awk -v cols="$3" -v rows="$4" -v vals="$2" '
    BEGIN { print "ncols " cols; print "nrows " rows; print "xllcorner 0"; print "yllcorner 0";
            print "cellsize 1"; print "NODATA_value -9999" }
    NR > 3 + vals { line = line (n ? " " : "") $3; if (++n == cols) { print line; line = ""; n = 0 } }
  ' "$1"
}

# gdaldem's colours for the range 0..1000, close to the Spectrum scale's stops.
write_colours() {
  printf '0 0 0 255\n250 0 255 255\n500 0 255 0\n750 255 255 0\n1000 255 0 0\nnv 255 255 255\n' > "$1"
}

# measure_rounds NAME...: one warm-up run of each, then $runs rounds that
# run every command once in turn, so a drift of the machine's speed touches
# them all alike. NAME's command is the array cmd_NAME, run in the folder
# dir_NAME when that is set. The medians of the wall seconds (the shell's
# own clock: no process is started to read it) and of the peak MiB go to
# seconds[NAME] and peak[NAME] (associative arrays the caller declares).
measure_rounds() {
  local name i start end top=$PWD
  for name in "$@"; do
    run_one "$name" /dev/null
    : > "$top/$name.times"
  done
  for ((i = 0; i < runs; ++i)); do
    for name in "$@"; do
      start=$EPOCHREALTIME
      run_one "$name" "$top/$name.log"
      end=$EPOCHREALTIME
      awk -v s="$start" -v e="$end" -F': ' '/Maximum resident set size/ { m = $2 / 1024 }
        END { print e - s, m }' "$top/$name.log" >> "$top/$name.times"
    done
  done
  for name in "$@"; do
    seconds[$name]=$(cut -d' ' -f1 "$top/$name.times" | median)
    peak[$name]=$(cut -d' ' -f2 "$top/$name.times" | median)
  done
}

# run_one NAME LOG: cmd_NAME once in dir_NAME under /usr/bin/time -v, its
# report to LOG.
run_one() {
  local command="cmd_$1[@]" folder="dir_$1" top=$PWD
  cd "${!folder:-.}"
  /usr/bin/time -v -o "$2" "${!command}" >/dev/null 2>&1 || true
  cd "$top"
}

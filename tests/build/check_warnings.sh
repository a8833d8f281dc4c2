#!/usr/bin/env bash
# Compiles a file with one warning using the flags our own code is built with.
#   check_warnings.sh COMPILER FLAGS WERROR
# With WERROR on the compile must fail; with it off it must succeed, warning.
# TESSAVIEW_REQUIRE_WERROR=1 (scripts/test.sh, CI) also requires WERROR on.
set -u
compiler=$1 flags=$2 werror=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int Probe() { int unused = 0; return 1; }\n' >"$work/probe.cpp"
# shellcheck disable=SC2086 # the flags are a list of words
"$compiler" $flags -c "$work/probe.cpp" -o "$work/probe.o" >"$work/log" 2>&1
status=$?
case ${werror^^} in
  ON|1|TRUE|YES)
    [ $status -ne 0 ] && grep -q 'Werror' "$work/log" \
      || { echo "FAIL: a warning does not fail this build (exit $status):"; cat "$work/log"; exit 1; }
    echo "a warning fails this build" ;;
  *)
    if [ "${TESSAVIEW_REQUIRE_WERROR:-0}" = 1 ]; then
      echo "FAIL: this build must treat warnings as errors (configure with TESSAVIEW_WERROR=ON, the ci preset)"
      exit 1
    fi
    [ $status -eq 0 ] && grep -q 'warning' "$work/log" \
      || { echo "FAIL: a warning should warn, not fail (exit $status):"; cat "$work/log"; exit 1; }
    echo "a warning warns and the build goes on" ;;
esac

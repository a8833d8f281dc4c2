#!/usr/bin/env bash
# Configures and builds Tessaview into build/ with a CMake preset
# (CMakePresets.json): by default the program, its tests and benchmarks;
#   build.sh --program   the program alone (no test or benchmark packages needed),
#                        or build/ as it stands where it is configured already
#   build.sh --ci        everything, as CI builds it (scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
case "${1:-}" in
  "") ;;
  --program) preset=program; bash scripts/setup.sh --program ;;
  --ci) preset=ci ;;
  *) echo "usage: $0 [--program|--ci]" >&2; exit 2 ;;
esac
[ $preset = program ] || bash scripts/setup.sh
# The default, program and ci presets share build/ and build it alike. The
# program alone is built in build/ as it stands once any of them configured
# it, so the tests a test run built there stay built and up to date.
if [ $preset = program ] && [ -f build/CMakeCache.txt ]; then
  cmake --build build --parallel "$(nproc)"
else
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset --parallel "$(nproc)"
fi

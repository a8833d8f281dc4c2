#!/usr/bin/env bash
# Configures and builds Tessaview into build/ with a CMake preset
# (CMakePresets.json): by default the program, its tests and benchmarks;
#   build.sh --program   the program alone (no test or benchmark packages needed)
#   build.sh --ci        everything, with warnings as errors (scripts/test.sh)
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
cmake --preset $preset >/dev/null
cmake --build --preset $preset --parallel "$(nproc)"

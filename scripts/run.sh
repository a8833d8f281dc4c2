#!/usr/bin/env bash
# Builds the program alone and starts it with any arguments given.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh" --program
exec "$here/build/tessaview" "$@"

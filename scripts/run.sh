#!/usr/bin/env bash
# Builds Tessaview and starts it with any arguments given.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
exec "$here/build/tessaview" "$@"

#!/usr/bin/env bash
# Builds what the window needs (zorvane and its window program, no test or benchmark) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh zorvane zorvane-window
exec ./build/app/zorvane "$@"

#!/usr/bin/env bash
# Builds Zorvane and runs every test; windows are tested on Qt's offscreen platform, no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
rm -rf test-home
QT_QPA_PLATFORM=offscreen ctest --output-on-failure

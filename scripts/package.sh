#!/usr/bin/env bash
# Builds Zorvane and packs it as build/zorvane_<version>_<arch>.deb (install with: apt install ./build/zorvane_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
cpack -G DEB
ls -1 "$PWD"/zorvane_*.deb

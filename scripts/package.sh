#!/usr/bin/env bash
# Builds Zorvane as Release in build-release/ and packs it, stripped, as
# build-release/zorvane_<version>_<arch>.deb (install with: apt install ./build-release/zorvane_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF
cmake --build build-release
cd build-release
cpack -G DEB
ls -1 "$PWD"/zorvane_*.deb

#!/usr/bin/env bash
# Installs what the build needs, then configures build/ and builds the given targets into it (all
# targets, tests and benchmarks included, when none is given). Further arguments for setup.sh come
# in SETUP_ARGS (test.sh: --tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh ${SETUP_ARGS:-}
cmake -S . -B build -G Ninja
cmake --build build ${1:+--target "$@"}

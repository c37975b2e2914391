#!/usr/bin/env bash
# Builds everything (the program, every test and benchmark) and runs every test; windows are tested
# on Qt's offscreen platform, no display needed.
# Then builds the parser tests again with AddressSanitizer and UndefinedBehaviorSanitizer (build-san,
# no windows, no benchmarks) and runs them: damaged input must never crash or read out of bounds.
set -euo pipefail
cd "$(dirname "$0")/.."
SETUP_ARGS=--tests bash scripts/build.sh
rm -rf build/test-home
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure)
cmake -S . -B build-san -G Ninja -DZORVANE_SANITIZE=ON -DZORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-san --target zorvane_parser_tests
cd build-san
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen ctest -L parser --output-on-failure

#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test. Extra arguments go to CMake's configure step.
# Without extra arguments it then also builds with clang (scripts/clang-check.sh): both compilers must build clean.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh "$@"
build_dir=${RYN_BUILD_DIR:-build}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 300
if [ $# -eq 0 ]; then scripts/clang-check.sh; fi

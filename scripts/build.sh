#!/usr/bin/env bash
# Installs dependencies and builds Ryn into build/ (or $RYN_BUILD_DIR).
# Extra arguments go to CMake's configure step, e.g. -DRYN_ASAN=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${RYN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${RYN_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build_dir"

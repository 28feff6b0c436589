#!/usr/bin/env bash
# Builds the runner, the composition and the fuzz targets with clang (warnings are errors there too) into
# build-clang/ (or $RYN_CLANG_BUILD_DIR), and replays the fuzz targets' seed corpora under libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${RYN_CLANG_BUILD_DIR:-build-clang}
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${RYN_BUILD_TYPE:-RelWithDebInfo} \
  -DRYN_BUILD_BENCH=OFF >/dev/null
targets=(ryn-runner ryn-composition)
for source in tests/fuzz/*_fuzz.cc; do targets+=("fuzz_$(basename "$source" _fuzz.cc)"); done
cmake --build "$build_dir" --target "${targets[@]}"
ctest --test-dir "$build_dir" --output-on-failure -R '^fuzz\.' --timeout 300

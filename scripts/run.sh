#!/usr/bin/env bash
# Installs dependencies, builds, and runs Ryn's main job. Until the composition runs end to end, the
# main job is the benchmark suite of the platform layer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build_dir=${RYN_BUILD_DIR:-build}
for bench in "$build_dir"/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done

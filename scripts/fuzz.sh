#!/usr/bin/env bash
# Runs the fuzz targets (tests/fuzz) with libFuzzer for a time budget each.
#
#   scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]
#
# SECONDS-PER-TARGET defaults to 60; TARGETs are names such as RynControlRequest (default: all). Builds with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/ (or $RYN_FUZZ_BUILD_DIR). Each target starts from
# its checked-in seeds (tests/fuzz/corpus/NAME) and keeps what it finds in build-fuzz/corpus/NAME, so the seeds
# stay small; a crashing input is saved as build-fuzz/artifacts/NAME/crash-* and the script exits 1. To add an
# input to the seeds, copy it into tests/fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."

budget=60
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  budget=$1
  shift
fi
build_dir=${RYN_FUZZ_BUILD_DIR:-build-fuzz}

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYN_FUZZ=ON \
  -DRYN_BUILD_BENCH=OFF >/dev/null

if [[ $# -gt 0 ]]; then
  names=("$@")
else
  names=()
  for source in tests/fuzz/*_fuzz.cc; do
    name=$(basename "$source" _fuzz.cc)
    names+=("$name")
  done
fi
targets=()
for name in "${names[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build_dir" --target "${targets[@]}"

failed=0
for name in "${names[@]}"; do
  corpus="$build_dir/corpus/$name"
  artifacts="$build_dir/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $name for ${budget} s" >&2
  # The runtime logs every input it refuses; those lines would drown libFuzzer's own, so they are left out.
  if ! "$build_dir/tests/fuzz/fuzz_$name" -max_total_time="$budget" -timeout=25 -rss_limit_mb=4096 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "tests/fuzz/corpus/$name" \
      2> >(grep -v '^\[ *[0-9.]*\] ' >&2); then
    echo "fuzz: $name failed; the input is in $artifacts/" >&2
    failed=1
  fi
done
exit $failed

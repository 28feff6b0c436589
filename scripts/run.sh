#!/usr/bin/env bash
# Installs dependencies, builds, and runs Ryn's main job: ryn-runner renders three seconds of the composition's
# built-in shader (90 frames of 640x480) as PNG files into frames/. Extra arguments go to `ryn-runner render`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build_dir=${RYN_BUILD_DIR:-build}
into_frames=true
for argument in "$@"; do
  case "$argument" in --out | --out=* | -o) into_frames=false ;; esac
done
# The frames of an earlier run would mix with this one's.
if $into_frames; then rm -f frames/frame-[0-9][0-9][0-9][0-9].png; fi
"$build_dir/runner/cli/ryn-runner" render --time 0:3 --fps 30 --out frames/frame-%04d.png "$@"
if $into_frames; then
  count=$(find frames -maxdepth 1 -name 'frame-[0-9][0-9][0-9][0-9].png' | wc -l)
  echo "The frames are in $(pwd)/frames/: $count PNG files, frame-0001.png to frame-$(printf %04d "$count").png."
fi

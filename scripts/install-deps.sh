#!/usr/bin/env bash
# Installs the Debian packages Ryn needs to build, test and run.
# Idempotent: when everything is present it only checks and exits quietly.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjson-c-dev libzmq3-dev libicu-dev
  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev libjpeg62-turbo-dev libdeflate-dev
  zlib1g-dev  # the tests inflate PNG image data with zlib to check it strictly
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libopenexr-dev
  ffmpeg  # the command-line encoder: only the video benchmark's baseline runs it
  libcivetweb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  chromium
  locales
  python3-zmq python3-numpy python3-distributed python3-pytest
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Text wildcards are matched in en_US.UTF-8, which Debian doesn't generate by default.
if ! locale -a 2>/dev/null | grep -qix 'en_US\.utf-\?8'; then
  echo "install-deps: generating the en_US.UTF-8 locale" >&2
  $sudo localedef -i en_US -c -f UTF-8 -A /usr/share/locale/locale.alias en_US.UTF-8
fi

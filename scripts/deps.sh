#!/usr/bin/env bash
# The one list of Debian packages Sorva needs to build, run, test, benchmark and fuzz.
# Installs whatever of it is missing (as root, or through sudo). Safe to run again.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # the viewer: Qt 6 Widgets, OpenGL 1.1 + GLU, JPEG decoding, the display-mode switch
  qt6-base-dev libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libjpeg62-turbo-dev libpng-dev libx11-dev libxrandr-dev
  # Quake archives (.pk3 zip files, .pak PACK files) behind the file layer
  libphysfs-dev
  # sample folder: font atlas from a free font
  libfreetype-dev fonts-dejavu-core
  # tests: GoogleTest, an X server without a screen, XTest input, screenshots, image oracle
  libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils imagemagick
  # benchmarks: Google Benchmark and the peer model importer
  libbenchmark-dev libassimp-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

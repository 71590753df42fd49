#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake ninja-build ccache g++ pkgconf clang libclang-rt-14-dev lld \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libsdl2-dev libgl-dev libegl-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 \
  libopenal-dev libvorbis-dev libogg-dev libmpg123-dev \
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev \
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk \
  libcurl4-openssl-dev libsodium-dev libstb-dev libimgui-dev xdg-utils \
  liblua5.1-0-dev libtolua++5.1-dev libtinyxml2-dev zlib1g-dev openssl

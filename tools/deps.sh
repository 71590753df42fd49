#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# The package database is asked first: when every package is installed
# nothing is downloaded, so a second run works offline.
set -euo pipefail
PACKAGES=(
  cmake ninja-build ccache g++ pkgconf clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0
  libopenal-dev libvorbis-dev libogg-dev libmpg123-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk
  libcurl4-openssl-dev libsodium-dev libstb-dev libimgui-dev xdg-utils
  liblua5.1-0-dev libtolua++5.1-dev libtinyxml2-dev zlib1g-dev libdeflate-dev openssl libxxhash-dev
  nlohmann-json3-dev glslang-dev libspirv-cross-c-shared-dev
  libwpewebkit-1.1-dev libwpebackend-fdo-1.0-dev
)
# One question for all: the installed ones answer "NAME install ok installed".
INSTALLED=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null | \
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" {print $1}' || true)
MISSING=()
for p in "${PACKAGES[@]}"; do
  grep -qxF "$p" <<<"$INSTALLED" || MISSING+=("$p")
done
if [ "${#MISSING[@]}" -eq 0 ]; then exit 0; fi
echo "Installing: ${MISSING[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${MISSING[@]}"

#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the tests, then builds
# and runs them again under ASan and UBSan (tools/sanitize.sh, in
# build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
(cd build && ctest --output-on-failure -j "$(nproc)")
bash tools/sanitize.sh "$(nproc)"

#!/usr/bin/env bash
# Installs the missing dependencies (tools/deps.sh), builds the program and the command-line tools
# (build/tools/), and runs the program on the sample game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target orven4 sample_game paktool vtree fldtool animtool meshtool
exec build/game/orven4 "$@"

#!/usr/bin/env bash
# Installs the missing dependencies (tools/deps.sh), builds the program, the
# sample game and the command-line tools in build/ (build/tools/), and runs
# the program on the sample game; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
if [ ! -f build/build.ninja ]; then
    echo "run.sh: a first build compiles the whole engine: about 15 minutes on two cores" \
         "(less on more cores or with a filled compiler cache); later runs rebuild only what changed." >&2
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Ninja shows its progress as [done/total] steps.
cmake --build build --target orven4 sample_game paktool vtree fldtool animtool meshtool
exec build/game/orven4 "$@"

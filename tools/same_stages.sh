#!/usr/bin/env bash
# Shows that a scripted run reaches every stage at the same frame at any
# machine load: the sample's road is played twice on the fixed step, once on
# the machine as it is and once with three busy loops a core beside it, and
# the frames captured at the first, middle and last frame of every stage are
# compared pixel for pixel (tests/app/same_stages_test.cpp; only the save and
# load screens may differ, in the date and time they show). Builds the
# program, the sample game and app_tests in build/ (configuring it when
# needed). The loaded road keeps every core busy for some minutes: run it on
# a machine that others are not timing things on.
#
# Usage: bash tools/same_stages.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --target orven4 sample_game app_tests
ORVEN4_SAME_STAGES=1 build/tests/app_tests --gtest_filter='SameStages.*'

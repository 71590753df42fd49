#!/usr/bin/env bash
# Builds the test programs whose tests run threads with ThreadSanitizer in
# build-tsan/ and runs those tests there:
#   bash tools/tsan.sh [JOBS]   (default: the number of cores)
# The threads under test: the mesh workers and their sync objects, the image
# cache's decoders and its budget, the device's loader threads, the archive
# readers, paktool's writers (the Paktool tests run the instrumented tool),
# the log and its copy to standard error, the settings file and the shared
# strings, the window message queue and the battle texts. Any data race
# or lock-order report fails the run (halt_on_error); there are no suppressions.
# Like tools/sanitize.sh the build is -O1 with line tables only (-g1) and a
# unity build in batches of 16 (ORVEN4_UNITY_BATCH=N sets the batch size).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc)}"
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DORVEN4_UNITY_BATCH="${ORVEN4_UNITY_BATCH:-16}"
# program and the test suites of it that run threads
runs=(
  "foundation_tests LogCopy.*:Log*.*:Archives.*:Paktool.*:SharedString.*:SettingsFileTest.*"
  "media_tests MeshWorkersTest.*:SyncObjects.*:ImageCache*.*:D3DApp.*:ResetProtocol.*"
  "platform_tests WindowQueueTest.*"
  "battle_tests BattleTexts.*"
)
targets=()
for r in "${runs[@]}"; do targets+=("${r%% *}"); done
targets+=(paktool)
cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
# die_after_fork=0: the log test forks a child that starts its own copy thread.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:die_after_fork=0${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# Lua, SDL and the GL driver are not built with the sanitizer; the tests above
# reach none of them from more than one thread.
failed=0
cd build-tsan
for r in "${runs[@]}"; do
  program="${r%% *}"
  filter="${r#* }"
  echo "== $program --gtest_filter=$filter"
  if ! "./tests/$program" --gtest_filter="$filter" --gtest_brief=1; then
    echo "FAILED: $program"
    failed=1
  fi
done
exit $failed

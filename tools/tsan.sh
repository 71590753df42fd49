#!/usr/bin/env bash
# Builds every test program with ThreadSanitizer in build-tsan/ and runs each
# one whole there:
#   bash tools/tsan.sh [JOBS] [PROGRAM...]   (default: the number of cores; every program)
# Every test of every program runs (each program once, its tests in their
# written order), the tests that draw or start the program included, except
# app_tests: its tests play the sample game and others through the built
# program for thousands of frames each, which under the sanitizer takes well
# over an hour, while the program's own threads (the archive loaders, the mesh
# workers, the image cache, the sound and music threads, the log's copy) are
# the ones the other programs' tests already drive, in the program too. Name it
# to run it: bash tools/tsan.sh 3 app_tests. The tools are built instrumented
# too, for the tests that run them.
# Any data race, lock-order or thread report fails the run (halt_on_error).
# The only suppressions (tools/tsan.supp) are for system libraries that are
# not built with the sanitizer and hand work between threads of their own in
# ways it does not see: the GL driver, OpenAL, GLib and WebKit. A report with
# no frame of one of them fails.
# Like tools/sanitize.sh the build is -O1 with line tables only (-g1) and a
# unity build in batches of 16 (ORVEN4_UNITY_BATCH=N sets the batch size); the
# test programs' own files are compiled at -O0 -g1.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc)}"
shift || true
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DORVEN4_TEST_COMPILE_FLAGS="-O0 -g1" \
  -DORVEN4_UNITY_BATCH="${ORVEN4_UNITY_BATCH:-16}"
# Every test program but the ones that need the driver, or those named.
programs=("$@")
if [ "${#programs[@]}" -eq 0 ]; then
  for dir in tests/*/; do
    area="$(basename "$dir")"
    case "$area" in support | env | app) continue ;; esac
    if find "$dir" -name '*.cpp' | grep -q .; then programs+=("${area}_tests"); fi
  done
fi
# The tools too (tools/all): the tools' tests run them as a user would.
cmake --build build-tsan -j "$jobs" --target "${programs[@]}" tools/all
supp="$(pwd)/tools/tsan.supp"
# The software rasteriser draws on the calling thread, with no threads of its
# own: the sanitizer cannot follow how its drawing threads hand a frame's
# fences back (it sees a fence's lock destroyed while a drawing thread holds
# it), and its lock-order checker then stops the program.
export LP_NUM_THREADS=0
# die_after_fork=0: the log test forks a child that starts its own copy thread.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:die_after_fork=0:suppressions=$supp:print_suppressions=0${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# The tests' private environment (headless video, the silent sound device,
# private home and XDG folders) is set by each program itself.
failed=0
cd build-tsan
start=$SECONDS
for program in "${programs[@]}"; do
  echo "== $program"
  began=$SECONDS
  if ! "./tests/$program" --gtest_brief=1; then
    echo "FAILED: $program"
    failed=1
  fi
  echo "== $program: $((SECONDS - began)) s"
done
echo "== ${#programs[@]} programs in $((SECONDS - start)) s: $([ $failed = 0 ] && echo clean || echo FAILED)"
exit $failed

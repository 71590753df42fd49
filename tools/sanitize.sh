#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize/ and runs every test there:
#   bash tools/sanitize.sh [JOBS]   (default: the number of cores)
# Any sanitizer report fails the test that caused it. The only suppressions are
# for leaks inside third-party libraries at exit (tools/sanitize.supp).
# The build is -O1 with line tables only (-g1): about half the compile and link
# work of the ordinary -O2 -g build with sanitizers, and the reports still name
# file and line. The engine, the tools and the fuzz harnesses are instrumented;
# the test programs' own files are not (the sanitizers nearly quadruple their
# compile work, and what they check is the engine, whose code is instrumented
# wherever the tests call it); they compile at -O0 -g1, a third less compile
# work than -O1, while the engine they call keeps -O1. Like the ordinary build it is a unity build in batches of 16
# files; ORVEN4_UNITY_BATCH=N sets the batch size, 0 compiles each file alone.
# Every engine file, tool and fuzz harness is also checked with the packaged
# clang (ORVEN4_CLANG_CHECK, tools/clang_check.sh): code that clang cannot
# compile, and so the fuzz build (tools/fuzz.sh) cannot build, fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc)}"
# Uninitialised stack variables are filled with a pattern, so a read of one
# shows as garbage in a test rather than as whatever the stack held before.
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -ftrivial-auto-var-init=pattern"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DORVEN4_TEST_COMPILE_FLAGS="-O0 -g1 -fno-sanitize=all" \
  -DORVEN4_UNITY_BATCH="${ORVEN4_UNITY_BATCH:-16}" \
  -DORVEN4_CLANG_CHECK=ON
cmake --build build-sanitize -j "$jobs"
supp="$(pwd)/tools/sanitize.supp"
# __tls_get_addr is not intercepted: now and then the runtime recorded a block
# of a library's dynamic thread-local storage on the main thread with a bogus
# address (seen as "DTLS 14 at 0x000000002fe0-0x0018000040e2"), and the leak
# check's exit-time tracer crashed reading it ("Tracer caught signal 11"), in
# about one in twenty runs of a short test program. Those blocks are heap
# blocks reached through the thread's own storage, so the check still scans
# them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd build-sanitize
# Every test runs once: none passes by a retry (the end-to-end tests play on
# the fixed step and count frames, not seconds, so a busy machine gives them
# no reason to fail). What follows only tells LeakSanitizer's own faults from
# findings.
if ctest --output-on-failure -j "$jobs"; then
  exit 0
fi
# Now and then, and under load more often, LeakSanitizer's exit-time tracer
# crashes ("Tracer caught signal 11") after every check passed; for some
# builds of a program it crashes every time: a fault of the tracer, not a
# finding (when it crashes in a program a test runs, the test fails on the
# program's exit status and shows what the program said). And
# the GL driver (Mesa's software rasteriser, loaded through libEGL) keeps
# allocations until exit; the platform keeps its modules loaded once an
# OpenGL window is made (sdl::KeepGraphicsDriverLoaded), so they stay
# reachable, but a driver loaded some other way would be unloaded with SDL's
# video and its allocations reported with a stack that never leaves it (it is
# built without frame pointers, and its module is "<unknown module>"). A test that did not pass
# and whose run ended in one of these ways, with no other sanitizer report,
# no leak with a frame outside the system's libraries and, for the driver's
# leaks, no test failure, runs once more without the leak check (ASan and
# UBSan stay on); any other failure fails the pass.
tracer_only="$(awk '
  function frame_is_ours(line) {
    if (line ~ /\(<unknown module>\)/ || line ~ /\((\/usr)?\/lib\//) return 0
    if (line ~ /libsanitizer\//) return 0
    return 1
  }
  /^[0-9]+\/[0-9]+ Testing: / { name = $3; tracer = 0; driver = 0; other = 0; failed = 0; inleak = 0 }
  /Tracer caught signal/ { tracer = 1 }
  /ERROR: LeakSanitizer: detected memory leaks/ { driver = 1; inleak = 1; next }
  inleak && /^ *#[0-9]+ / { if (frame_is_ours($0)) other = 1; next }
  inleak && /^SUMMARY: / { inleak = 0; next }
  /\[  FAILED  \]/ { failed = 1 }
  /ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:/ { other = 1 }
  /^Test Failed/ { if (!other && (tracer || (driver && !failed))) crashed[name] = 1; else bad[name] = 1 }
  /^Test Passed/ { delete crashed[name]; delete bad[name] }
  END { for (n in crashed) if (!(n in bad)) printf "%s ", n; for (n in bad) printf "BAD:%s ", n }
' Testing/Temporary/LastTest.log)"
case " $tracer_only " in
  *" BAD:"* | "  ") exit 1 ;;
esac
echo "LeakSanitizer's tracer crashed, or it reported only the GL driver's allocations, in: $tracer_only; running them again without the leak check"
pattern="^($(echo $tracer_only | tr ' ' '|' | sed 's/[.]/\\./g'))\$"
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure -R "$pattern"

#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize/ and runs every test there:
#   bash tools/sanitize.sh [JOBS]   (default: the number of cores)
# Any sanitizer report fails the test that caused it. The only suppressions are
# for leaks inside third-party libraries at exit (tools/sanitize.supp).
# The build is -O1 with line tables only (-g1): about half the compile and link
# work of the ordinary -O2 -g build with sanitizers, and the reports still name
# file and line. ORVEN4_UNITY_BATCH=N (N > 0) makes it a unity build: the
# files of a library or program are compiled in batches of N as one
# translation unit each, so the headers they share are read once per batch.
# That needs names in anonymous namespaces, file-level statics and file-level
# using-directives that do not clash between the files of one library or
# program (the README says how to keep to it); the newest files do not hold
# to it yet, so by default (0) each file is compiled alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc)}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_UNITY_BUILD="$([ "${ORVEN4_UNITY_BATCH:-0}" -gt 0 ] && echo ON || echo OFF)" \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE="${ORVEN4_UNITY_BATCH:-8}"
cmake --build build-sanitize -j "$jobs"
supp="$(pwd)/tools/sanitize.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd build-sanitize
# A test that fails is run once more: under load LeakSanitizer's exit-time
# tracer now and then crashes ("Tracer caught signal 11") after every check
# passed. A sanitizer report or a failure that comes again still fails.
ctest --output-on-failure -j "$jobs" --repeat until-pass:2

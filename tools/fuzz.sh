#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan) and runs each one briefly:
#   bash tools/fuzz.sh [SECONDS_PER_TARGET]   (default 20)
# Seeds come from fuzz/corpus/<name>/ when present.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-20}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEN4_BUILD_FUZZ=ON -DORVEN4_BUILD_TESTS=OFF
cmake --build build-fuzz --target $(cd fuzz && ls *.cpp 2>/dev/null | sed 's/\.cpp$//;s/^/fuzz_/')
# Leaks that third-party libraries leave at exit (fontconfig's caches, which
# the staff roll's fonts load) are suppressed as in tools/sanitize.sh.
export LSAN_OPTIONS="suppressions=$(pwd)/tools/sanitize.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Every target runs, whatever an earlier one found; the summary lists each result.
failed=()
summary=()
for exe in build-fuzz/fuzz/fuzz_*; do
  name="$(basename "$exe")"; name="${name#fuzz_}"
  work="build-fuzz/corpus/$name"; mkdir -p "$work"
  seeds=(); [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "== $name"
  # Each input must finish within 10 s and 512 MB: a slow or greedy input is a
  # finding like a crash.
  if "$exe" -max_total_time="$secs" -timeout=10 -rss_limit_mb=512 "$work" "${seeds[@]}"; then
    summary+=("ok      $name")
  else
    summary+=("FAILED  $name (exit $?)")
    failed+=("$name")
  fi
done
echo
echo "== summary"
printf '%s\n' "${summary[@]}"
[ "${#failed[@]}" -eq 0 ]

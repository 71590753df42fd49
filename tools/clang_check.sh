#!/usr/bin/env bash
# Compiler launcher of the clang check (cmake -DORVEN4_CLANG_CHECK=ON, which
# tools/sanitize.sh sets, so the test command runs it):
#   clang_check.sh CLANGXX SOURCE_DIR BINARY_DIR COMPILE-COMMAND...
# Runs the compile it is given, then has the packaged clang check the same
# file with the same flags (-fsyntax-only: parsing, name lookup and every
# template instantiation, no code made), so that engine code the packaged
# clang cannot compile fails this build, as it would fail the fuzz build
# (tools/fuzz.sh), instead of going unseen. The test programs' own files are
# not checked: the fuzz build does not build them. Clang's warnings are not
# shown (the project's warnings are the ordinary build's).
set -u
clangxx="$1" source_dir="$2" binary_dir="$3"
shift 3
"$@" || exit $?
# The compile command without the launchers and the compiler in front of its
# first option, and without its outputs (object and dependency files).
args=()
src=""
skip=0
started=0
next_is_source=0
for a in "$@"; do
  if ((!started)); then
    case "$a" in -*) started=1 ;; *) continue ;; esac
  fi
  if ((skip)); then skip=0; continue; fi
  if ((next_is_source)); then src="$a"; next_is_source=0; fi
  case "$a" in
    -o|-MT|-MF|-MQ) skip=1; continue ;;
    -MD|-MMD) continue ;;
    -c) next_is_source=1 ;;
  esac
  args+=("$a")
done
case "$src" in
  "") exit 0 ;;
  "$source_dir"/tests/*|"$binary_dir"/tests/*) exit 0 ;;
esac
exec "$clangxx" "${args[@]}" -fsyntax-only -w

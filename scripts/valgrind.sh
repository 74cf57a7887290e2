#!/usr/bin/env bash
# Runs the whole test suite under valgrind memcheck: every test program CTest
# starts runs inside valgrind (CMAKE_CROSSCOMPILING_EMULATOR wraps each of them,
# GoogleTest discovery included), and any memory error or leak fails its test.
# The module tests load and unload libkalder.so with dlopen/dlclose, so a shared
# status log that survives the unload shows up as a definite leak.
#
#   scripts/valgrind.sh [extra ctest arguments, e.g. -R Stress]
#
# Environment: KALDER_VALGRIND_BUILD_DIR (default build/valgrind), KALDER_JOBS
# (build and test jobs, default 2).
#
# Tests driven by cmake -P scripts (install, symbols, ABI) start their programs
# themselves; those programs run outside valgrind.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KALDER_VALGRIND_BUILD_DIR:-$root/build/valgrind}
jobs=${KALDER_JOBS:-2}
command -v valgrind >/dev/null || { echo "valgrind not installed" >&2; exit 1; }

# --error-exitcode: an error or a definite/indirect leak makes the program fail.
# Forked children are checked as well (their errors change their exit code,
# which the tests check). No --trace-children: programs the tests exec (the
# shell, cmake) are not ours.
vg="valgrind;--tool=memcheck;--error-exitcode=86;--leak-check=full"
vg+=";--show-leak-kinds=definite,indirect;--errors-for-leak-kinds=definite,indirect"
vg+=";--track-fds=no;--num-callers=30;--fair-sched=yes"
vg+=";--suppressions=$root/scripts/valgrind.supp;--gen-suppressions=all"

echo "== configure $build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DKALDER_WERROR=ON \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$vg" >/dev/null

echo "== build"
cmake --build "$build" -j "$jobs"

echo "== ctest under valgrind"
# Valgrind runs programs 20-50 times slower; the per-test limit is generous.
ctest --test-dir "$build" -j "$jobs" --timeout 900 --output-on-failure \
  --no-tests=error "$@"
echo "valgrind: the test suite ran clean"

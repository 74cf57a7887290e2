#!/usr/bin/env bash
# Rewrites Kalder/tests/abi/libkalder.abi, the binary-interface baseline that the
# abi.baseline test compares libkalder.so with. Run it only when the interface is
# meant to change, and commit the new baseline with a message that says what
# changed and why: hosts built against the old headers may no longer work.
#
#   scripts/abi-baseline.sh
#
# The baseline is made from a GCC Debug build (the configuration of the test
# preset), in KALDER_ABI_BUILD_DIR (default build/abi-baseline). Needs abidw
# (Debian: apt-get install abigail-tools).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KALDER_ABI_BUILD_DIR:-$root/build/abi-baseline}
command -v abidw >/dev/null || { echo "abidw not installed (abigail-tools)" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKALDER_WERROR=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DKALDER_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "${KALDER_JOBS:-2}" --target abi_baseline
git -C "$root" diff --stat -- Kalder/tests/abi/libkalder.abi || true

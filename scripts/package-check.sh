#!/usr/bin/env bash
# The packages as their users get them:
#   - the three Debian packages (cmake --workflow --preset package): lintian
#     without errors, each holding exactly its packaging/<name>.contents, the
#     right Depends, stripped binaries and no RPATH; then unpacked with
#     dpkg-deb -x into a scratch root, where the C and C++ consumers build
#     against libkalder-dev (find_package and pkg-config) and run, and the
#     installed tool runs;
#   - with --windows, the Windows zip (cpack --preset windows, after the
#     windows-test workflow), holding exactly packaging/windows-zip.contents.
#   scripts/package-check.sh [--windows]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=45.6.0.1
fail() { echo "package check: $*" >&2; exit 1; }

echo "== packages (cmake --workflow --preset package)"
cmake --workflow --preset package >/dev/null
debs=(build/package/packages/*.deb)
[ ${#debs[@]} -eq 3 ] || fail "expected 3 packages, got ${#debs[@]}"

echo "== lintian"
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "${debs[@]}" 2>&1 |
  grep -v '^running with root privileges' || true
lintian --fail-on error "${debs[@]}" >/dev/null 2>&1 || fail "lintian reports errors"

echo "== contents and control fields"
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  expected=packaging/$name.contents
  [ -f "$expected" ] || fail "no $expected for $deb"
  if ! diff -u "$expected" <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort); then
    fail "$name does not hold what $expected lists"
  fi
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "$name has version $(dpkg-deb -f "$deb" Version)"
done
dev=$(ls build/package/packages/libkalder-dev_*.deb)
tool=$(ls build/package/packages/kalder_*.deb)
lib=$(ls build/package/packages/libkalder45_*.deb)
dpkg-deb -f "$dev" Depends | grep -q "libkalder45 (= $version-1)" || fail "libkalder-dev does not depend on libkalder45 $version-1"
dpkg-deb -f "$tool" Depends | grep -q "libkalder45 (= $version-1)" || fail "kalder does not depend on libkalder45 $version-1"
dpkg-deb -f "$tool" Depends | grep -q "libc6" || fail "kalder's Depends were not computed from its binary"
dpkg-deb -f "$lib" Depends | grep -q "libstdc++6" || fail "libkalder45's Depends were not computed from its binary"
dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./shlibs | grep -qx "libkalder 45 libkalder45 (>= $version-1)" ||
  fail "libkalder45 has no shlibs entry for libkalder.so.45"
dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./triggers | grep -qx "activate-noawait ldconfig" ||
  fail "libkalder45 has no ldconfig trigger"

echo "== unpacked into a scratch root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$scratch/root"; done
usr=$scratch/root/usr
libdir=$usr/lib/x86_64-linux-gnu
for elf in "$libdir/libkalder.so.$version" "$usr/bin/kalder"; do
  if readelf -d "$elf" | grep -qE 'RPATH|RUNPATH'; then fail "$elf has a search path"; fi
  if readelf -S "$elf" | grep -q '\.debug_'; then fail "$elf is not stripped"; fi
done
readelf -d "$libdir/libkalder.so.$version" | grep -q 'SONAME.*\[libkalder.so.45\]' || fail "SONAME is not libkalder.so.45"
[ "$(LD_LIBRARY_PATH=$libdir "$usr/bin/kalder" --version)" = "kalder $version" ] || fail "the packaged tool does not run"
for page in "$usr"/share/man/man1/*.1.gz; do
  [ -z "$(gzip -dc "$page" | groff -man -t -Tutf8 -ww -z 2>&1)" ] || fail "$page renders with warnings"
done
[ "$(bash -c "source '$usr/share/bash-completion/completions/kalder'; complete -p kalder")" = "complete -F _kalder kalder" ] ||
  fail "the packaged bash completion does not register"

# The consumers, built by CMake against the unpacked libkalder-dev.
cmake -S Kalder/tests/install/consumer -B "$scratch/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$usr" -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$scratch/consumer" >/dev/null
for program in consumer_cxx consumer_c; do
  LD_LIBRARY_PATH=$libdir "$scratch/consumer/$program" || fail "$program against the packages failed"
done
# And the C one through pkg-config, with the .pc file of the package.
flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR= pkg-config --cflags --libs kalder)
# shellcheck disable=SC2086
cc Kalder/tests/install/consumer/consumer.c -o "$scratch/consumer_pc" $flags
LD_LIBRARY_PATH=$libdir "$scratch/consumer_pc" || fail "the pkg-config consumer against the packages failed"
echo "Debian packages: as they must be"

if [ "${1:-}" = "--windows" ]; then
  echo "== Windows zip (cpack --preset windows)"
  cpack --preset windows >/dev/null
  zip=$(ls build/windows/packages/kalder-$version-windows-x86_64.zip)
  if ! diff -u packaging/windows-zip.contents \
      <(unzip -Z1 "$zip" | sed "s|^kalder-$version-windows-x86_64||" | grep -v '/$' | sort); then
    fail "the Windows zip does not hold what packaging/windows-zip.contents lists"
  fi
  echo "Windows zip: as it must be"
fi

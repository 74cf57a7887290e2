#!/usr/bin/env bash
# The packages as their users get them:
#   - the three Debian packages, built (cmake --workflow --preset package) from
#     what a release tarball holds: `git archive HEAD` unpacked with umask 0002
#     into a scratch tree, so files are 0664 there as for many users; then
#     lintian without errors or warnings (but the two below), each holding
#     exactly its packaging/<name>.contents, its own summary, the right Depends
#     and Recommends, stripped binaries and no RPATH; then unpacked with
#     dpkg-deb -x into a scratch root, where the C and C++ consumers build
#     against libkalder-dev (find_package and pkg-config) and run, and the
#     installed tool runs; outside a git work tree the tree itself is built;
#   - with --windows, the Windows release zips of both architectures (the
#     windows-package and windows-x86-package workflows): each zip and its -dbg
#     zip holding exactly packaging/windows-zip.contents and
#     windows-zip-dbg.contents, the binaries stripped and naming their .debug
#     files (which gdb reads), Windows 8 as the oldest system in their headers
#     and a version record in each, the DLL's exports exactly the committed
#     lists, and a clang-cl/lld-link host against the zip run under Wine.
#   scripts/package-check.sh [--windows]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=45.6.0.1
fail() { echo "package check: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tree=$scratch/src
  echo "== packages from git archive HEAD, unpacked with umask 0002 (cmake --workflow --preset package)"
  [ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
    echo "   (changes not committed are not in it)"
  mkdir "$tree"
  git -C "$root" archive --format=tar HEAD | (umask 0002 && tar -x -C "$tree")
else
  tree=$root
  echo "== packages (cmake --workflow --preset package)"
fi
(cd "$tree" && umask 0002 && cmake --workflow --preset package >/dev/null)
debs=("$tree"/build/package/packages/*.deb)
[ ${#debs[@]} -eq 3 ] || fail "expected 3 packages, got ${#debs[@]}"

echo "== lintian"
# Not for a release of its own: initial-upload-closes-no-bugs (there is no bug
# to close) and maintscript-calls-ldconfig (CPack writes ldconfig scripts beside
# the library's ldconfig trigger; the trigger does the work, the scripts repeat it).
tolerated=initial-upload-closes-no-bugs,maintscript-calls-ldconfig
lintian --fail-on error,warning --suppress-tags "$tolerated" "${debs[@]}" 2>&1 |
  grep -v '^running with root privileges' || true
lintian --fail-on error,warning --suppress-tags "$tolerated" "${debs[@]}" >/dev/null 2>&1 ||
  fail "lintian reports errors or warnings"

echo "== contents and control fields"
summaries=()
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  expected=$tree/packaging/$name.contents
  [ -f "$expected" ] || fail "no $expected for $deb"
  if ! diff -u "$expected" <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort); then
    fail "$name does not hold what $expected lists"
  fi
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "$name has version $(dpkg-deb -f "$deb" Version)"
  # Whatever the modes in the tree: maintainer scripts 0755, other control files 0644.
  while read -r mode file; do
    case $file in
      ./preinst | ./postinst | ./prerm | ./postrm | ./config) want=-rwxr-xr-x ;;
      *) want=-rw-r--r-- ;;
    esac
    [ "$mode" = "$want" ] || fail "$name: control file $file is $mode, not $want"
  done < <(dpkg-deb --ctrl-tarfile "$deb" | tar -tv | awk '$1 !~ /^d/ {print $1, $6}')
  summaries+=("$(dpkg-deb -f "$deb" Description | head -n1)")
done
[ "$(printf '%s\n' "${summaries[@]}" | sort -u | wc -l)" -eq 3 ] ||
  fail "the packages do not have a summary each: $(printf '%s; ' "${summaries[@]}")"
dev=$(ls "$tree"/build/package/packages/libkalder-dev_*.deb)
tool=$(ls "$tree"/build/package/packages/kalder_*.deb)
lib=$(ls "$tree"/build/package/packages/libkalder45_*.deb)
dpkg-deb -f "$dev" Depends | grep -q "libkalder45 (= $version-1)" || fail "libkalder-dev does not depend on libkalder45 $version-1"
dpkg-deb -f "$tool" Depends | grep -q "libkalder45 (= $version-1)" || fail "kalder does not depend on libkalder45 $version-1"
dpkg-deb -f "$tool" Depends | grep -q "libc6" || fail "kalder's Depends were not computed from its binary"
dpkg-deb -f "$tool" Recommends | grep -qw "bash-completion" || fail "kalder does not recommend bash-completion"
dpkg-deb -f "$lib" Depends | grep -q "libstdc++6" || fail "libkalder45's Depends were not computed from its binary"
dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./shlibs | grep -qx "libkalder 45 libkalder45 (>= $version-1)" ||
  fail "libkalder45 has no shlibs entry for libkalder.so.45"
dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./triggers | grep -qx "activate-noawait ldconfig" ||
  fail "libkalder45 has no ldconfig trigger"

echo "== unpacked into a scratch root"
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
cmake -S "$tree/Kalder/tests/install/consumer" -B "$scratch/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$usr" -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$scratch/consumer" >/dev/null
for program in consumer_cxx consumer_c; do
  LD_LIBRARY_PATH=$libdir "$scratch/consumer/$program" || fail "$program against the packages failed"
done
# And the C one through pkg-config, with the .pc file of the package: its
# directories are the system's, which the scratch root stands for as a sysroot.
pc() { PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$scratch/root pkg-config "$@" kalder; }
for variable in includedir=/usr/include libdir=/usr/lib/x86_64-linux-gnu; do
  got=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --variable="${variable%%=*}" kalder)
  [ "$got" = "${variable#*=}" ] || fail "kalder.pc has ${variable%%=*} $got, not ${variable#*=}"
done
flags=$(pc --cflags --libs)
# shellcheck disable=SC2086
cc "$tree/Kalder/tests/install/consumer/consumer.c" -o "$scratch/consumer_pc" $flags
LD_LIBRARY_PATH=$libdir "$scratch/consumer_pc" || fail "the pkg-config consumer against the packages failed"
echo "Debian packages: as they must be"

if [ "${1:-}" = "--windows" ]; then
  # Each architecture's release: the zip users unpack and its -dbg zip, then both
  # unpacked together as a developer would, and a Wine prefix for its programs.
  wine_dir=/usr/lib/wine
  for arch in x86_64 x86; do
    case $arch in
      x86_64) preset=windows-package objdump=x86_64-w64-mingw32-objdump wine=$wine_dir/wine64 winearch=win64 ;;
      x86) preset=windows-x86-package objdump=i686-w64-mingw32-objdump wine=$wine_dir/wine winearch=win32 ;;
    esac
    echo "== Windows zips, $arch (cmake --workflow --preset $preset)"
    cmake --workflow --preset "$preset" >/dev/null
    name=kalder-$version-windows-$arch
    for zip in "$name" "$name-dbg"; do
      list=packaging/windows-zip.contents
      [ "$zip" = "$name" ] || list=packaging/windows-zip-dbg.contents
      if ! diff -u "$list" <(unzip -Z1 "build/$preset/packages/$zip.zip" | sed "s|^$name||" | grep -v '/$' | LC_ALL=C sort); then
        fail "$zip.zip does not hold what $list lists"
      fi
    done
    unpacked=$scratch/windows-$arch
    for zip in "$name" "$name-dbg"; do unzip -q -o "build/$preset/packages/$zip.zip" -d "$unpacked"; done
    top=$unpacked/$name
    for binary in Kalder.dll kalder.exe; do
      sections=$("$objdump" -h "$top/bin/$binary")
      if grep -q '\.debug_' <<<"$sections"; then fail "$arch $binary is not stripped"; fi
      grep -q '\.gnu_debuglink' <<<"$sections" || fail "$arch $binary names no debug file"
      debug_sections=$("$objdump" -h "$top/bin/$binary.debug")
      grep -q '\.debug_info' <<<"$debug_sections" || fail "$arch $binary.debug holds no debug information"
      # The oldest Windows that loads it, as the README states: 8 (6.2).
      headers=$("$objdump" -p "$top/bin/$binary")
      for field in MajorSubsystemVersion MajorOSystemVersion; do
        grep -qE "^$field[[:space:]]+6\$" <<<"$headers" || fail "$arch $binary: $field is not 6"
      done
      for field in MinorSubsystemVersion MinorOSystemVersion; do
        grep -qE "^$field[[:space:]]+2\$" <<<"$headers" || fail "$arch $binary: $field is not 2"
      done
      # Its version record, as Explorer shows it.
      resources=$("${objdump%objdump}windres" -i "$top/bin/$binary" -O rc)
      grep -qx " FILEVERSION ${version//./, }" <<<"$resources" || fail "$arch $binary has no version record of $version"
    done
    # kalder.exe: a manifest declaring the UTF-8 code page and long paths, and
    # on 32-bit x86 the 4 GiB a 64-bit Windows gives a large-address-aware image.
    resources=$("${objdump%objdump}windres" -i "$top/bin/kalder.exe" -O rc)
    for setting in '>UTF-8</activeCodePage>' '>true</longPathAware>'; do
      grep -qF "$setting" <<<"$resources" || fail "$arch kalder.exe's manifest lacks $setting"
    done
    headers=$("$objdump" -p "$top/bin/kalder.exe")
    grep -qx $'\tlarge address aware' <<<"$headers" || fail "$arch kalder.exe is not large-address-aware"
    # A debugger finds the code's lines through the -dbg zip's files, unpacked
    # over the zip (the .gnu_debuglink's name and checksum match).
    for probe in Kalder.dll:ConvCelsToFahr kalder.exe:wmain; do
      lines=$(gdb -nx -batch -ex "info line ${probe#*:}" "$top/bin/${probe%%:*}" 2>&1)
      grep -q '^Line [0-9]* of ' <<<"$lines" ||
        fail "$arch: gdb finds no line of ${probe#*:} in ${probe%%:*} with its .debug file"
    done
    # The Release DLL exports exactly the committed interface.
    undname=$(command -v llvm-undname || ls /usr/lib/llvm-*/bin/llvm-undname | sort -V | tail -n 1)
    cmake -Wno-dev -DOBJDUMP="$(command -v "$objdump")" -DCXXFILT="$(command -v c++filt)" -DUNDNAME="$undname" \
      -DLIBRARY="$top/bin/Kalder.dll" -DWORK="$scratch/symbols-$arch" \
      "-DSYMBOL_LISTS=$(ls Kalder/tests/symbols/*.symbols Kalder/tests/symbols/windows/*.symbols \
        Kalder/tests/symbols/windows/"$arch"/*.symbols | paste -sd';')" \
      -P Kalder/tests/symbols/check_symbols.cmake >/dev/null || fail "$arch Kalder.dll exports other symbols"
    # An MSVC-toolchain host against the zip's C header and Kalder.lib, under Wine.
    wine_env=(KALDER_WINEPREFIX="$scratch/wineprefix-$arch" KALDER_WINE="$wine" WINEARCH="$winearch")
    env "${wine_env[@]}" Kalder/tests/wine/server.sh start
    status=0
    env "${wine_env[@]}" Kalder/tests/wine/msvc_consumer.sh "$top" "$scratch/msvc-$arch" "$arch" \
      Kalder/tests/wine/msvc_consumer.expected -- Kalder/tests/wine/run.sh || status=$?
    env "${wine_env[@]}" Kalder/tests/wine/server.sh stop
    [ "$status" -eq 0 ] || fail "the clang-cl host against the $arch zip failed ($status)"
    echo "Windows zips, $arch: as they must be"
  done
fi

#!/bin/sh
# CMAKE_CROSSCOMPILING_EMULATOR of the Windows build: runs a Windows program under
# Wine, in the build tree's own prefix (KALDER_WINEPREFIX, set at configure time),
# so that no test touches the user's ~/.wine and a clean clone needs no setup.
# Wine's own diagnostics are off: a test sees only what the program writes.
: "${KALDER_WINEPREFIX:?}"
WINEPREFIX=$KALDER_WINEPREFIX
WINEDEBUG=${KALDER_WINEDEBUG:--all}
# No desktop, no menu entries, no Mono or Gecko installer dialogs in the prefix.
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
exec "${KALDER_WINE:-wine}" "$@"

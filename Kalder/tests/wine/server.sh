#!/bin/sh
# server.sh start|stop: the one Wine server of a test run. Starting it once, with
# the prefix made up front, keeps each test from paying for both; it is detached
# from ctest's pipes, or ctest would wait for it to close them. Stop ends only
# the server of this build's prefix, never another Wine the user runs.
: "${KALDER_WINEPREFIX:?}"
WINEPREFIX=$KALDER_WINEPREFIX
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
server=${KALDER_WINESERVER:-wineserver}
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    # -p: persist between clients, so the tests' many short runs share it.
    "$server" -p </dev/null >/dev/null 2>&1
    # Makes the prefix on its first run; later runs return at once.
    "${KALDER_WINE:-wine}" wineboot -i </dev/null >/dev/null 2>&1
    # The prefix is ready once wineboot has returned; the server stays.
    [ -d "$WINEPREFIX/drive_c/windows/system32" ] || { echo "Wine prefix $WINEPREFIX was not created" >&2; exit 1; }
    ;;
  stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac

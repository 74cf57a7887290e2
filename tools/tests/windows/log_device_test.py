#!/usr/bin/env python3
"""kalder.exe monitor --log given a name that Windows opens as a device:
com6.log, NUL, con.txt, LPT2.log and the like end the run with status 1 and
one line naming the path, before anything is read or logged, and nothing
reaches the device; the device written as one (\\\\.\\COM6, \\\\.\\NUL) is
what the user asked for and is logged to. Wine's COM6 and LPT2 are
pseudo-terminals here (the prefix's dosdevices/com6 and lpt2; the library's
test of the same names has COM5 and LPT1), whose other
ends this test reads.

    log_device_test.py TOOL WINEPREFIX WORK -- EMULATOR...
"""
import os
import subprocess
import sys

from wine_test import Port, check, finish, fresh

TOOL, PREFIX, WORK = sys.argv[1:4]
assert sys.argv[4] == "--"
EMULATOR = sys.argv[5:]
fresh(WORK)


def monitor(log):
    """kalder monitor on the built-in sample, logging to log."""
    p = subprocess.run(EMULATOR + [TOOL, "monitor", "--leap", "18", "--log", log],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    text = lambda b: b.decode("latin-1").replace("\r\n", "\n")
    return p.returncode, text(p.stdout), text(p.stderr)


directory = "Z:" + WORK.replace("/", "\\")
com6, lpt2 = Port(PREFIX, "com6"), Port(PREFIX, "lpt2")
try:
    for name in ["com6.log", "COM6", "Com6.klog", "LPT2.log", "NUL", "nul.txt", "con.txt",
                 "CON", "aux.log", "prn"]:
        for log in [name, directory + "\\" + name]:
            status, out, err = monitor(log)
            check(status == 1, "--log %s: status %d" % (log, status))
            check(err.count("\n") == 1 and log in err, "--log %s: not one line naming it: %r" % (log, err))
            check(out == "", "--log %s: rows printed: %r" % (log, out[:200]))
    check(com6.received() == b"", "a refused log reached COM6")
    check(lpt2.received() == b"", "a refused log reached LPT2")
    check(sorted(os.listdir(WORK)) == [], "files made: %s" % sorted(os.listdir(WORK)))

    # The devices written as devices: the user means them.
    status, out, err = monitor("\\\\.\\COM6")
    check(status == 0, "--log \\\\.\\COM6: status %d: %s" % (status, err))
    check(b"$GPRMC" in com6.received(), "--log \\\\.\\COM6: the log did not reach the port")
    status, out, err = monitor("\\\\.\\NUL")
    check(status == 0 and "GPRMC" in out, "--log \\\\.\\NUL: status %d: %s" % (status, err))
finally:
    com6.close()
    lpt2.close()

finish("kalder.exe --log: device names refused, \\\\.\\ devices logged to")

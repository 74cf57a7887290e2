#!/usr/bin/env python3
"""The library's log file under Wine, given names that Windows opens as a
device: SetLogFile with com5.log, COM5, LPT1.log, NUL, con.txt and the like
must log nothing to the device, and SetLogFile with \\\\.\\COM5, the device
written as one, must reach it. Wine maps COM5 and LPT1 to the Linux devices
that its prefix's dosdevices/com5 and lpt1 point to: here pseudo-terminals,
whose other ends this test reads.

    device_names_test.py HOST WINEPREFIX WORK -- EMULATOR...

HOST is device_log_host.exe, EMULATOR the command that runs a Windows program.
"""
import os
import subprocess
import sys

from wine_test import Port, check, finish, fresh

HOST, PREFIX, WORK = sys.argv[1:4]
assert sys.argv[4] == "--"
EMULATOR = sys.argv[5:]
fresh(WORK)


def run(args):
    p = subprocess.run(EMULATOR + [HOST] + args, capture_output=True, timeout=120)
    text = lambda b: b.decode("latin-1").replace("\r\n", "\n")
    return p.returncode, text(p.stdout), text(p.stderr)


com5, lpt1 = Port(PREFIX, "com5"), Port(PREFIX, "lpt1")
try:
    # The device names as Windows takes them: any case, any extension, spaces
    # before the extension, the superscript digits (code page 1252's bytes B9 and B2).
    refused = ["com5.log", "COM5", "Com5.tar.gz", "com5 .log", "LPT1.log", "lpt1", "NUL",
               "nul.txt", "con.txt", "CON", "aux.log", "prn", "com%B9.log", "LPT%B2", "COM5:"]
    directory = "Z:" + WORK.replace("/", "\\")
    status, out, err = run([directory] + refused)
    check(status == 0, "refused names: status %d: %s%s" % (status, out, err))
    for name in refused:
        check(name + ": logged\n" in out, "%s: no line from the host: %s" % (name, out))
    check("logged to" not in out + err, "a device name's line reached the console: " + out + err)
    check(com5.received() == b"", "a device name's line reached COM5")
    check(lpt1.received() == b"", "a device name's line reached LPT1")
    left = sorted(os.listdir(WORK))
    check(left == [], "files made for device names: %s" % left)

    # The same port in the device namespace: the user means the device.
    status, out, err = run(["\\\\.\\", "COM5"])
    check(status == 0, "\\\\.\\COM5: status %d: %s%s" % (status, out, err))
    got = com5.received()
    check(b"logged to COM5\r\n" in got, "\\\\.\\COM5 did not reach the port: %r" % got)

    # A longer path that is no device: the name is only the last component's.
    status, out, err = run([directory, "com5\\..\\console.log", "com10.log", "lpt.log"])
    check(status == 0, "ordinary names: status %d: %s%s" % (status, out, err))
    for name in ["console.log", "com10.log", "lpt.log"]:
        check(os.path.exists(os.path.join(WORK, name)), name + " was not made")

    status, out, err = run(["--pipe"])
    check(status == 0, "named pipe: status %d: %s%s" % (status, out, err))
finally:
    com5.close()
    lpt1.close()

finish("device names: nothing reached a device but through \\\\.\\")

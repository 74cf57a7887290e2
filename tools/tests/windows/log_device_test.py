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
import pty
import select
import shutil
import subprocess
import sys
import threading
import time
import tty

TOOL, PREFIX, WORK = sys.argv[1:4]
assert sys.argv[4] == "--"
EMULATOR = sys.argv[5:]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, flush=True)


class Port:
    """A pseudo-terminal behind one of Wine's DOS devices, its other end read by
    a thread all along, so that a writer to the port never waits."""

    def __init__(self, device):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.link = os.path.join(PREFIX, "dosdevices", device)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self.slave), self.link)
        self.got = bytearray()
        self.lock = threading.Lock()
        self.done = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while not self.done.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            with self.lock:
                self.got.extend(chunk)

    def received(self):
        """What came since the last call, after a moment for the last bytes."""
        time.sleep(0.2)
        with self.lock:
            got = bytes(self.got)
            self.got.clear()
        return got

    def close(self):
        self.done.set()
        self.reader.join(5)
        os.remove(self.link)
        os.close(self.master)
        os.close(self.slave)


def monitor(log):
    """kalder monitor on the built-in sample, logging to log."""
    p = subprocess.run(EMULATOR + [TOOL, "monitor", "--leap", "18", "--log", log],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    text = lambda b: b.decode("latin-1").replace("\r\n", "\n")
    return p.returncode, text(p.stdout), text(p.stderr)


directory = "Z:" + WORK.replace("/", "\\")
com6, lpt2 = Port("com6"), Port("lpt2")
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

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("kalder.exe --log: device names refused, \\\\.\\ devices logged to")

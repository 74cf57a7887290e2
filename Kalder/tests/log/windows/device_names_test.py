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
import pty
import select
import shutil
import subprocess
import sys
import threading
import time
import tty

HOST, PREFIX, WORK = sys.argv[1:4]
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


def run(args):
    p = subprocess.run(EMULATOR + [HOST] + args, capture_output=True, timeout=120)
    text = lambda b: b.decode("latin-1").replace("\r\n", "\n")
    return p.returncode, text(p.stdout), text(p.stderr)


com5, lpt1 = Port("com5"), Port("lpt1")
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

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("device names: nothing reached a device but through \\\\.\\")

"""What the tests that drive a Windows program under Wine from the Linux side
share: a list of failed checks, and pseudo-terminals put behind the prefix's
COM and LPT names. The tests find this module through PYTHONPATH, which their
CMake test entries set."""
import os
import pty
import select
import shutil
import sys
import threading
import time
import tty

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, flush=True)
    return condition


def fresh(directory):
    """directory, emptied or made."""
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)


def finish(passed):
    """Exit 1 with the count of failures, or print passed."""
    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print(passed)


class Port:
    """A pseudo-terminal behind one of Wine's DOS devices, its other end read by
    a thread all along, so that a writer to the port never waits."""

    def __init__(self, prefix, device):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.link = os.path.join(prefix, "dosdevices", device)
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

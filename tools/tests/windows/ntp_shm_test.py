#!/usr/bin/env python3
"""kalder.exe monitor --shm under Wine: epochs written to its standard input (a
pipe, live by --live) reach a reader of the NTP<unit> file mapping, one whole
sample per epoch with a fix and a date, leap field and precision included; the
receive time is the host's clock when the epoch came. A second monitor on the
unit is refused, and so is --sock, which chrony has on Linux only.

    ntp_shm_test.py TOOL HELPER READER WORK -- EMULATOR...

TOOL is kalder.exe, HELPER console_event.exe (to stop it with Ctrl-C), READER
ntp_shm_reader.exe, EMULATOR the command that runs a Windows program.
"""
import os
import subprocess
import sys
import threading
import time

from wine_test import check, failures

TOOL, HELPER, READER, WORK = sys.argv[1:5]
assert sys.argv[5] == "--"
EMULATOR = sys.argv[6:]
UNIT = "7"
os.makedirs(WORK, exist_ok=True)


def collect(stream, sink):
    for block in iter(lambda: stream.read1(4096), b""):
        sink.append(block)


# Today ends with an inserted second in the list monitor reads (the steps up to
# 2017 from the Linux tests' list, then ours), so that the epochs can be dated
# today: a sample more than a day from the host's clock is never written.
now = time.time()
today = int(now) // 86400 * 86400
midnight = today + 86400
ntp = midnight + 2208988800
steps = [l for l in open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "leap-seconds.list"))
         if l[:1].isdigit()]
leap_list = os.path.join(WORK, "leap-seconds.list")
with open(leap_list, "w") as f:
    f.write("#@\t%d\n" % (ntp + 7 * 86400) + "".join(steps) + "%d\t38\n" % ntp)
LEAP = ["--leap-file", leap_list]


def ddmmyy(t):
    return time.strftime("%d%m%y", time.gmtime(t))


trigger = os.path.join(WORK, "monitor.stop")
if os.path.exists(trigger):
    os.remove(trigger)
monitor = subprocess.Popen(EMULATOR + [HELPER, trigger, "ctrl-c", TOOL, "monitor", "--no-log", "--format", "tsv"] + LEAP +
                           ["--shm", UNIT, "--live", "-"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
reader = subprocess.Popen(EMULATOR + [READER, UNIT, "3", "60"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
out, err, read = [], [], []
for stream, sink in ((monitor.stdout, out), (monitor.stderr, err), (reader.stdout, read)):
    threading.Thread(target=collect, args=(stream, sink), daemon=True).start()

deadline = time.monotonic() + 60
while time.monotonic() < deadline and b"mapped" not in b"".join(read) and reader.poll() is None:
    time.sleep(0.05)
check(b"mapped" in b"".join(read), "the reader never found the mapping: %s" % b"".join(err).decode())

# Three epochs at the end of today, then one of the next day; the last one goes
# out when the line has been idle. Dated as they are sent, so their checksums
# are made here.
def sentence(body):
    checksum = 0
    for c in body.encode("ascii"):
        checksum ^= c
    return ("$%s*%02X\r\n" % (body, checksum)).encode("ascii")


epochs = [sentence("GPRMC,%s,A,4722.72991,N,00832.91006,E,0.007,,%s,,,A" % (hhmmss, ddmmyy(day))) +
          sentence("GPGGA,%s,4722.72991,N,00832.91006,E,1,08,1.0,500.0,M,48.0,M,," % hhmmss)
          for hhmmss, day in (("235957.25", today), ("235958.25", today), ("235959.25", today),
                              ("000000.25", midnight))]
sent = []
for epoch in epochs:
    sent.append(time.time())
    monitor.stdin.write(epoch)
    monitor.stdin.flush()
    time.sleep(0.3)
try:
    reader_status = reader.wait(timeout=60)
except subprocess.TimeoutExpired:
    reader.kill()
    reader_status = reader.wait()
# The unit is the first monitor's while it runs.
second = subprocess.run(EMULATOR + [TOOL, "monitor", "--no-log", "--live", "--shm", UNIT, "-"], input=b"",
                        capture_output=True, timeout=60)
second_err = second.stderr.decode("utf-8", "replace")
check(second.returncode == 1 and ("NTP SHM unit %s: busy" % UNIT) in second_err,
      "a second monitor on the unit: status %d: %s" % (second.returncode, second_err))
open(trigger, "w").close()
try:
    monitor_status = monitor.wait(timeout=30)
except subprocess.TimeoutExpired:
    monitor.kill()
    monitor_status = monitor.wait()
time.sleep(0.1)
monitor_err = b"".join(err).decode("utf-8", "replace")
lines = [l.split() for l in b"".join(read).decode().splitlines() if not l.startswith("mapped")]
check(reader_status == 0, "reader: status %d, %d samples; monitor: %s" % (reader_status, len(lines), monitor_err))
check(monitor_status == 0, "monitor: status %d: %s" % (monitor_status, monitor_err))
expected_clock = [midnight - 3, midnight - 2, midnight - 1]
for i, fields in enumerate(lines[:3]):
    count, mode, valid, csec, cusec, cnsec, rsec, rusec, rnsec, leap, precision = map(int, fields)
    what = "sample %d (%s)" % (i, " ".join(fields))
    check(count % 2 == 0 and mode == 1 and valid == 1, what + ": count, mode, valid")
    check(csec == expected_clock[i] and cnsec == 250000000 and cusec == 250000, what + ": clock")
    check(rusec == rnsec // 1000, what + ": receive microseconds")
    # The host clock when the epoch was written, as Wine's clock gives it.
    check(abs(rsec + rnsec * 1e-9 - sent[i]) < 0.25, what + ": receive time %.3f, sent %.3f" % (rsec + rnsec * 1e-9, sent[i]))
    check(leap == 1 and precision == -6, what + ": leap, precision")
check("  shm samples      " in monitor_err, "no SHM line in the summary: " + monitor_err)
sock = subprocess.run(EMULATOR + [TOOL, "monitor", "--no-log", "--live", "--sock", "kald.sock", "-"], input=b"",
                      capture_output=True, timeout=60)
sock_err = sock.stderr.decode("utf-8", "replace")
check(sock.returncode == 2 and "Linux only" in sock_err, "--sock: status %d: %s" % (sock.returncode, sock_err))
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)

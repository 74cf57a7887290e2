#!/usr/bin/env python3
"""kalder.exe under Wine: monitor -> log -> replay -> monitor over every capture
of the shared directory (nmea/ and ubx/), with the log in text and in hex. The
library writes each newline of a log line as CR LF on Windows; replay must give
back the capture's bytes exactly, warn of nothing, and the monitor of what it
played must print the rows of the monitor of the capture.

    log_replay_test.py TOOL SHARED WORK -- EMULATOR...

Exits 77 (skipped) when SHARED holds no captures.
"""
import os
import subprocess
import sys

from wine_test import check, finish, fresh

TOOL, SHARED, WORK = sys.argv[1:4]
assert sys.argv[4] == "--"
EMULATOR = sys.argv[5:]
ROWS = ["monitor", "--no-log", "--format", "tsv", "--leap", "18"]


def run(args):
    p = subprocess.run(EMULATOR + [TOOL] + args, capture_output=True, timeout=300)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def captures():
    found = []
    for folder in ("nmea", "ubx"):
        directory = os.path.join(SHARED, folder)
        if os.path.isdir(directory):
            found += [os.path.join(directory, n) for n in sorted(os.listdir(directory)) if n.endswith(".log")]
    return found


paths = captures()
if not paths:
    print("skipped: no captures in %s" % SHARED)
    sys.exit(77)
fresh(WORK)
for path in paths:
    name = os.path.basename(os.path.dirname(path)) + "/" + os.path.basename(path)
    recorded = open(path, "rb").read()
    for form in ("text", "hex"):
        what = "%s, %s log" % (name, form)
        log = os.path.join(WORK, os.path.basename(path) + "." + form + ".log")
        status, rows, err = run(ROWS[:1] + ["--fresh", "--log", log, "--format", "tsv", "--leap", "18"] +
                                (["--hex"] if form == "hex" else []) + [path])
        if not check(status == 0, "%s: monitor status %d: %s" % (what, status, err)):
            continue
        status, played, err = run(["replay", "--pace", "none", "--to", "-", log])
        check(status == 0, "%s: replay status %d: %s" % (what, status, err))
        check(played == recorded, "%s: replay gave %d bytes, not the %d recorded" % (what, len(played), len(recorded)))
        check("cut short" not in err, "%s: replay warned: %s" % (what, err))
        again = log + ".played"
        with open(again, "wb") as f:
            f.write(played)
        status, rows_again, err = run(ROWS + [again])
        check(status == 0, "%s: monitor of the replay: status %d: %s" % (what, status, err))
        check(rows_again == rows, "%s: the monitor of the replay printed other rows" % what)
finish("%d captures, text and hex, gave back their bytes and rows" % len(paths))

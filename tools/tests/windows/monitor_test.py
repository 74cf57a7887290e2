#!/usr/bin/env python3
"""kalder.exe under Wine. monitor: the same rows from the built-in sample, a
capture file and standard input (bytes as they are, CRLF kept), a capture and
a log named outside the ANSI code page (日本.nmea); the stop by a
console control event (Ctrl-C), with the summary; a COM port, which Wine maps
to a Linux pseudo-terminal that this test feeds with the sample: every RMC row
printed, the log holding every byte, the port's speed, frame and flow control
given back. replay: into a COM port (the test reads the pseudo-terminal), to a
TCP client and as UDP datagrams, each read by monitor. console -- PROGRAM: the
library's lines of PROGRAM (a message of several lines prefixed once, as on
Linux), and its exit status.

    monitor_test.py TOOL HELPER SAMPLE WINEPREFIX WORK -- EMULATOR...

TOOL is kalder.exe, HELPER console_event.exe, EMULATOR the command that runs a
Windows program (Kalder/tests/wine/run.sh with its environment).
"""
import os
import pty
import socket
import subprocess
import sys
import termios
import threading
import time

from wine_test import check, failures

TOOL, HELPER, SAMPLE, PREFIX, WORK = sys.argv[1:6]
assert sys.argv[6] == "--"
EMULATOR = sys.argv[7:]
LEAP = ["--leap", "18"]
SAMPLE_BYTES = open(SAMPLE, "rb").read()
PIPE_FEED = os.path.join(os.path.dirname(HELPER), "kalder_pipe_feed.exe")
os.makedirs(WORK, exist_ok=True)


def run(args, data=b"", cwd=None):
    p = subprocess.run(EMULATOR + [TOOL] + args, input=data, capture_output=True, timeout=120, cwd=cwd)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


class Background:
    """The tool under console_event.exe, fed through standard input; output
    collected by threads so that neither pipe fills."""

    def __init__(self, name, args):
        self.trigger = os.path.join(WORK, name + ".stop")
        if os.path.exists(self.trigger):
            os.remove(self.trigger)
        self.p = subprocess.Popen(EMULATOR + [HELPER, self.trigger, "ctrl-c", TOOL] + args,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out, self.err = [], []
        for stream, sink in ((self.p.stdout, self.out), (self.p.stderr, self.err)):
            threading.Thread(target=lambda s=stream, k=sink: [k.append(b) for b in iter(lambda: s.read1(4096), b"")],
                             daemon=True).start()

    def text(self):
        return b"".join(self.out).decode("utf-8", "replace")

    def wait_for(self, condition, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition(self.text()):
                return True
            if self.p.poll() is not None:
                return condition(self.text())
            time.sleep(0.02)
        return False

    def stop(self):
        """Ctrl-C, then the exit status, the time it took, stdout and stderr."""
        start = time.monotonic()
        open(self.trigger, "w").close()
        try:
            status = self.p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.p.kill()
            status = self.p.wait()
        taken = time.monotonic() - start
        time.sleep(0.1)  # the reader threads take the last output
        return status, taken, self.text(), b"".join(self.err).decode("utf-8", "replace")


def rmc_rows(tsv):
    """The RMC rows without the line number and the live-only offset: what any
    source of the same bytes gives."""
    rows = []
    for line in tsv.splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) >= 11 and fields[1].endswith("RMC"):
            rows.append(fields[1:11])
    return rows


def summary_value(err, name):
    for line in err.splitlines():
        if line.startswith("  " + name):
            return line[len(name) + 2:].strip()
    return None


def logged_bytes(path):
    """The bytes of the <COM1> hexadecimal blocks of a Kalder log."""
    data = bytearray()
    for line in open(path, "rb").read().decode("ascii", "replace").splitlines():
        at = line.find("<COM1>")
        if at >= 0:
            data += bytes.fromhex(line[at + 6:])
    return bytes(data)


def test_sources_agree():
    status, sample_out, sample_err = run(["monitor", "--no-log", "--format", "tsv"] + LEAP)
    check(status == 0, "built-in sample: status %d: %s" % (status, sample_err))
    reference = rmc_rows(sample_out)
    check(len(reference) > 100, "built-in sample: %d RMC rows" % len(reference))
    check(summary_value(sample_err, "bytes read") == str(len(SAMPLE_BYTES)), "built-in sample: bytes read")
    for name, args, data in (("capture file", [SAMPLE], b""), ("standard input", ["-"], SAMPLE_BYTES)):
        status, out, err = run(["monitor", "--no-log", "--format", "tsv"] + LEAP + args, data)
        check(status == 0, "%s: status %d: %s" % (name, status, err))
        # Every byte, the CRs too: no text mode on the way in.
        check(summary_value(err, "bytes read") == str(len(SAMPLE_BYTES)),
              "%s: bytes read %s, not %d" % (name, summary_value(err, "bytes read"), len(SAMPLE_BYTES)))
        check(summary_value(err, "other bytes") == summary_value(sample_err, "other bytes"), name + ": other bytes")
        check(rmc_rows(out) == reference, name + ": not the sample's RMC rows")
        check("\r" not in out, name + ": CR in the output")
        if name == "capture file":
            capture_out = out
    # The whole capture in a Windows pipe at once (type FILE | kalder monitor -) is
    # a capture, as the file is: every column alike, no offset from the host's
    # clock. (A pipe from the Linux side is no Windows pipe to Wine: taken as live.)
    p = subprocess.run(EMULATOR + [PIPE_FEED, SAMPLE, TOOL, "monitor", "--no-log", "--format", "tsv"] + LEAP + ["-"],
                       capture_output=True, timeout=120)
    err = p.stderr.decode("utf-8", "replace")
    check(p.returncode == 0, "Windows pipe: status %d: %s" % (p.returncode, err))
    check(p.stdout.decode("utf-8", "replace") == capture_out, "Windows pipe: not read as the capture file is")
    check("offset " not in err, "Windows pipe: offsets in the summary: " + err)


def test_names_outside_the_ansi_code_page():
    """Arguments and file names in UTF-16: a capture and a log named outside the
    ANSI code page are read and written by those names, and replay reads the log."""
    capture, log = "日本.nmea", "日本.log"
    status, reference, err = run(["monitor", "--no-log", "--format", "tsv"] + LEAP)
    with open(os.path.join(WORK, capture), "wb") as f:
        f.write(SAMPLE_BYTES)
    if os.path.exists(os.path.join(WORK, log)):
        os.remove(os.path.join(WORK, log))
    status, out, err = run(["monitor", "--format", "tsv", "--log", log] + LEAP + [capture], cwd=WORK)
    check(status == 0, "monitor %s: status %d: %s" % (capture, status, err))
    check(rmc_rows(out) == rmc_rows(reference), "monitor %s: not the sample's RMC rows" % capture)
    check("(%s)" % capture in err and log in err, "monitor %s: the names in the summary: %s" % (capture, err))
    logged = os.path.join(WORK, log)
    check(os.path.exists(logged) and open(logged, "rb").read().count(b"<COM1>") == SAMPLE_BYTES.count(b"\n"),
          "monitor --log %s: not every line in the file of that name" % log)
    p = subprocess.run(EMULATOR + [TOOL, "replay", "--pace", "none", "--to", "-", log],
                       capture_output=True, timeout=120, cwd=WORK)
    check(p.returncode == 0 and p.stdout == SAMPLE_BYTES,
          "replay %s: status %d, %d bytes" % (log, p.returncode, len(p.stdout)))


def test_ctrl_c_stops_with_summary():
    log = os.path.join(WORK, "stop.log")
    bg = Background("stdin", ["monitor", "--fresh", "--log", log, "--format", "tsv"] + LEAP + ["-"])
    head = SAMPLE_BYTES[:SAMPLE_BYTES.index(b"\n", 6000) + 1]
    bg.p.stdin.write(head)
    bg.p.stdin.flush()
    check(bg.wait_for(lambda out: out.count("RMC") >= 3, 60), "Ctrl-C: no rows before the stop")
    status, taken, out, err = bg.stop()
    bg.p.stdin.close()
    check(status == 0, "Ctrl-C: status %d: %s" % (status, err))
    check("kalder monitor: stopped by Ctrl-C (standard input)" in err, "Ctrl-C: no stop reason: " + err)
    check(summary_value(err, "bytes read") == str(len(head)), "Ctrl-C: bytes read: " + err)
    check(taken < 5, "Ctrl-C: took %.1f s" % taken)


def test_com_port():
    # The state a port is found in: canonical input with echo, at 9600 baud.
    master, slave, link = open_com7()
    before = termios.tcgetattr(slave)
    log = os.path.join(WORK, "com.log")
    status, sample_out, _ = run(["monitor", "--no-log", "--format", "tsv"] + LEAP)
    reference = rmc_rows(sample_out)
    bg = Background("com", ["monitor", "--baud", "4800", "--hex", "--fresh", "--log", log,
                            "--format", "tsv"] + LEAP + ["COM7"])
    try:
        # Written once the port is in raw mode: a line discipline in canonical
        # mode would change the bytes.
        deadline = time.monotonic() + 60
        while termios.tcgetattr(slave)[3] & termios.ICANON and time.monotonic() < deadline and bg.p.poll() is None:
            time.sleep(0.02)
        check(not termios.tcgetattr(slave)[3] & termios.ICANON, "COM7: never set to raw mode")
        speed = termios.tcgetattr(slave)[4]
        check(speed == termios.B4800, "COM7: speed %s, not 4800 baud" % speed)
        for at in range(0, len(SAMPLE_BYTES), 256):
            os.write(master, SAMPLE_BYTES[at:at + 256])
            time.sleep(0.002)
        check(bg.wait_for(lambda out: len(rmc_rows(out)) >= len(reference), 60),
              "COM7: %d of %d RMC rows" % (len(rmc_rows(bg.text())), len(reference)))
        status, taken, out, err = bg.stop()
    finally:
        os.remove(link)
    check(status == 0, "COM7: status %d: %s" % (status, err))
    check("kalder monitor: stopped by Ctrl-C (COM7 at 4800 baud)" in err, "COM7: no stop reason: " + err)
    check(taken < 5, "COM7: the stop took %.1f s" % taken)
    check(rmc_rows(out) == reference, "COM7: not the sample's RMC rows")
    check(logged_bytes(log) == SAMPLE_BYTES, "COM7: the log does not hold every byte")
    # What a DCB holds (speed, frame, flow control) is as it was; the line
    # discipline's modes have no place in a DCB, and Wine leaves them raw.
    after = termios.tcgetattr(slave)
    frame = termios.CSIZE | termios.PARENB | termios.CSTOPB | termios.CRTSCTS
    flow = termios.IXON | termios.IXOFF
    check(after[4:6] == before[4:6] and after[2] & frame == before[2] & frame and
          after[0] & flow == before[0] & flow, "COM7: settings not given back: %s, was %s" % (after[:6], before[:6]))
    os.close(master)
    os.close(slave)


def test_console_shows_the_library_lines():
    log = os.path.join(WORK, "console.log")
    status, out, err = run(["console", "--", TOOL, "monitor", "--fresh", "--log", log, "--format", "tsv"] + LEAP)
    check(status == 0, "console: status %d: %s" % (status, err))
    # The monitor's rows (its own standard output) and, from the debugger output,
    # the library's lines as "[PID] line": one per logged block, as in the log.
    lines = out.splitlines()
    shown = [l for l in lines if l.startswith("[")]
    check(len(shown) > 0 and all(l.split("] ", 1)[0][1:].isdigit() for l in shown), "console: no [PID] lines")
    # A logged block's message holds the block's own line end before its own:
    # one message of two lines, shown as on Linux with the prefix on its first.
    bare = [l for l in shown if len(l.split("] ", 1)) < 2 or l.split("] ", 1)[1] == ""]
    check(not bare, "console: %d lines that are only a [PID] prefix, as '%s'" % (len(bare), bare[:1]))
    logged = [l for l in open(log, "rb").read().decode("utf-8", "replace").splitlines() if "<COM1>" in l]
    shown_blocks = [l.split("] ", 1)[1] for l in shown if "<COM1><ASCII>$GPRMC" in l]
    logged_blocks = [l for l in logged if "<COM1><ASCII>$GPRMC" in l]
    check(len(shown_blocks) == len(logged_blocks) and len(logged_blocks) > 100,
          "console: %d RMC lines shown, %d logged" % (len(shown_blocks), len(logged_blocks)))
    check(rmc_rows("\n".join(l for l in lines if not l.startswith("["))) == rmc_rows(run(["monitor", "--no-log", "--format", "tsv"] + LEAP)[1]),
          "console: the monitor's own rows changed")
    # PROGRAM's exit status is the viewer's. (A program that throws a C++
    # exception is not used: Wine 8 does not unwind a debuggee's exception that
    # its debugger passed on, and the program crashes there.)
    status, out, err = run(["console", "--", TOOL, "convert", "hpa", "torr"], b"1013.25\nabc\n")
    check(status == 1 and out.endswith("760\n"), "console: status %d for a program that ended with 1" % status)
    status, out, err = run(["console"])
    check(status == 2 and "no PROGRAM" in err, "console without PROGRAM: %d %s" % (status, err))


def open_com7():
    """A pseudo-terminal behind Wine's COM7, in a cooked state at 9600 baud."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[0] |= termios.ICRNL
    attrs[3] |= termios.ICANON | termios.ECHO | termios.ISIG
    attrs[4] = attrs[5] = termios.B9600
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    link = os.path.join(PREFIX, "dosdevices", "com7")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.ttyname(slave), link)
    return master, slave, link


def test_replay_into_com_port():
    master, slave, link = open_com7()
    got = bytearray()
    done = threading.Event()

    def read_master():
        while not done.is_set():
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            got.extend(chunk)
            if len(got) >= len(SAMPLE_BYTES):
                break

    reader = threading.Thread(target=read_master, daemon=True)
    reader.start()
    try:
        status, out, err = run(["replay", "--pace", "baud", "--baud", "115200", "--to", "COM7"])
    finally:
        os.remove(link)
    reader.join(10)
    done.set()
    check(status == 0, "replay --to COM7: status %d: %s" % (status, err))
    check("\n  capture          built-in sample capture\n  output           COM7 at 115200 baud\n" in err,
          "replay --to COM7: summary: " + err)
    check(bytes(got) == SAMPLE_BYTES, "replay --to COM7: %d bytes came, not the sample's %d" % (len(got), len(SAMPLE_BYTES)))
    check(termios.tcgetattr(slave)[4] == termios.B9600, "replay --to COM7: speed not given back")
    os.close(master)
    os.close(slave)


def test_replay_to_tcp_into_monitor():
    replay = subprocess.Popen(EMULATOR + [TOOL, "replay", "--pace", "none", "--listen", "tcp::0"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    address = replay.stdout.readline().decode().strip()
    check(address.startswith("tcp:127.0.0.1:"), "replay --listen: first line %r" % address)
    status, out, err = run(["monitor", "--no-log", "--format", "tsv"] + LEAP + [address])
    replay_out, replay_err = replay.communicate(timeout=60)
    # The peer closed: a live source's end, a failure for a supervisor to act on.
    check(status == 1 and "the peer closed the connection (" + address + ")" in err,
          "monitor %s: %d: %s" % (address, status, err))
    check(summary_value(err, "bytes read") == str(len(SAMPLE_BYTES)), "monitor %s: bytes read: %s" % (address, err))
    reference = rmc_rows(run(["monitor", "--no-log", "--format", "tsv"] + LEAP)[1])
    check(rmc_rows(out) == reference, "monitor %s: not the sample's RMC rows" % address)
    check(replay.returncode == 0 and "clients          1" in replay_err.decode(), "replay --listen: " + replay_err.decode())


def test_replay_udp_into_monitor():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    bg = Background("udp", ["monitor", "--no-log", "--format", "tsv"] + LEAP + ["udp:127.0.0.1:%d" % port])
    # Wine's sockets are the system's: the bound port shows in /proc/net/udp.
    bound = lambda _: (":%04X " % port) in open("/proc/net/udp").read()
    check(bg.wait_for(bound, 60), "monitor udp: never bound its port")
    status, out, err = run(["replay", "--speed", "40", "--send", "udp:127.0.0.1:%d" % port])
    check(status == 0, "replay --send: %d: %s" % (status, err))
    reference = rmc_rows(run(["monitor", "--no-log", "--format", "tsv"] + LEAP)[1])
    bg.wait_for(lambda out: len(rmc_rows(out)) >= len(reference), 30)
    status, taken, out, err = bg.stop()
    check(status == 0 and "stopped by Ctrl-C (udp:127.0.0.1:%d)" % port in err, "monitor udp: %d: %s" % (status, err))
    check(rmc_rows(out) == reference, "monitor udp: %d of the sample's %d RMC rows" % (len(rmc_rows(out)), len(reference)))


def test_replay_to_standard_output():
    p = subprocess.run(EMULATOR + [TOOL, "replay", "--pace", "none", "--to", "-"], capture_output=True, timeout=120)
    err = p.stderr.decode("utf-8", "replace")
    check(p.returncode == 0, "replay --to -: status %d: %s" % (p.returncode, err))
    check(p.stdout == SAMPLE_BYTES, "replay --to -: %d bytes, not the sample's %d" % (len(p.stdout), len(SAMPLE_BYTES)))
    check("\n  capture          built-in sample capture\n  output           standard output\n" in err,
          "replay --to -: summary: " + err)


def test_udp_without_host_takes_ipv4_and_ipv6():
    # One IPv6 socket with IPV6_V6ONLY off, which Windows would have on.
    status, out, err = run(["monitor", "--no-log", "udp::0"])
    check(status == 2 and "port 0 cannot be received on" in err, "monitor udp::0: %d: %s" % (status, err))
    if not (socket.has_ipv6 and os.path.exists("/proc/net/udp6")):
        print("skipped: no IPv6 on this machine", flush=True)
        return
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    bg = Background("udp6", ["monitor", "--no-log", "--format", "tsv"] + LEAP + ["udp::%d" % port])
    bound = lambda _: (":%04X " % port) in open("/proc/net/udp6").read()
    check(bg.wait_for(bound, 60), "monitor udp::%d: never bound its port" % port)
    rmc = [l for l in SAMPLE_BYTES.split(b"\n") if l.startswith(b"$GPRMC") and b",A," in l][:2]
    families = [(socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")]
    for (family, host), line in zip(families, rmc):
        with socket.socket(family, socket.SOCK_DGRAM) as s:
            s.sendto(line + b"\n", (host, port))
    bg.wait_for(lambda out: len(rmc_rows(out)) >= len(families), 30)
    status, taken, out, err = bg.stop()
    check(status == 0 and "(udp:[::]:%d)" % port in err, "monitor udp::%d: %d: %s" % (port, status, err))
    check(len(rmc_rows(out)) == len(families), "monitor udp::%d: %d rows of %d datagrams: %s" % (port, len(rmc_rows(out)), len(families), out))


def test_reconnect_over_tcp():
    # A bridge that closes the connection and takes the next: --reconnect
    # connects again after its first wait of 1 s, the rows go on, and Ctrl-C
    # during the next wait ends the run at once.
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    address = "tcp:127.0.0.1:%d" % listener.getsockname()[1]
    bg = Background("reconnect", ["monitor", "--no-log", "--format", "tsv"] + LEAP + ["--reconnect", address])
    err = lambda: b"".join(bg.err).decode("utf-8", "replace")
    lost = address + ": the peer closed the connection; trying again in 1 s"
    rmc = [l + b"\n" for l in SAMPLE_BYTES.split(b"\n") if l.startswith(b"$GPRMC") and b",A," in l][:4]
    for shown in (2, 4):
        connection, _ = listener.accept()
        connection.sendall(b"".join(rmc[shown - 2:shown]))
        bg.wait_for(lambda out: len(rmc_rows(out)) >= shown, 30)
        connection.close()
        # Bytes came on each connection: each loss waits 1 s.
        check(bg.wait_for(lambda _: err().count(lost) == shown // 2, 30), "monitor --reconnect: " + err())
    listener.close()
    status, taken, out, err_text = bg.stop()
    check(status == 0 and "stopped by Ctrl-C (" + address + ")" in err_text, "monitor --reconnect: %d: %s" % (status, err_text))
    check(err_text.count(address + ": reconnected") == 1, "monitor --reconnect: " + err_text)
    check(summary_value(err_text, "reconnects") == "1", "monitor --reconnect: " + err_text)
    check(len(rmc_rows(out)) == len(rmc), "monitor --reconnect: %d of %d rows: %s" % (len(rmc_rows(out)), len(rmc), out))


for test in (test_replay_into_com_port, test_replay_to_tcp_into_monitor, test_reconnect_over_tcp,
             test_replay_udp_into_monitor,
             test_replay_to_standard_output, test_udp_without_host_takes_ipv4_and_ipv6,
             test_sources_agree, test_names_outside_the_ansi_code_page, test_ctrl_c_stops_with_summary, test_com_port,
             test_console_shows_the_library_lines):
    print("--", test.__name__, flush=True)
    test()
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)

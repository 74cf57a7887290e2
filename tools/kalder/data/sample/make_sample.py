#!/usr/bin/env python3
"""Writes sample.nmea, the capture built into `kalder monitor`.

One GPS receiver at 4800 baud, CRLF line ends, from power-up to a steady fix:
three epochs at its boot default date (1980-01-05, before the GPS epoch), two at a
date 1024 weeks early (week number not yet resolved), then three minutes of fix
across the GPS week boundary (2026-11-28 23:59:42 UTC, week 2446 -> 2447) and UTC
midnight. The capture starts mid-sentence, has one RMC with a corrupted byte (bad
checksum) and one GGA cut short by a brown-out. Deterministic: run it again and
the file comes out the same.

    python3 make_sample.py > sample.nmea
"""
import datetime
import random
import sys

rng = random.Random(45601)


def checksum(body):
    c = 0
    for ch in body.encode("ascii"):
        c ^= ch
    return "%02X" % c


def sentence(body):
    return "$%s*%s\r\n" % (body, checksum(body))


def hms(t):
    return "%02d%02d%02d.%02d" % (t.hour, t.minute, t.second, t.microsecond // 10000)


def ddmmyy(d):
    return "%02d%02d%02d" % (d.day, d.month, d.year % 100)


def latlon(lat, lon):
    la = abs(lat)
    lo = abs(lon)
    return ("%02d%08.5f" % (int(la), (la - int(la)) * 60), "N" if lat >= 0 else "S",
            "%03d%08.5f" % (int(lo), (lo - int(lo)) * 60), "E" if lon >= 0 else "W")


SATS = [(2, 61, 225), (5, 14, 41), (12, 48, 302), (13, 33, 88), (15, 72, 140),
        (18, 9, 331), (20, 27, 190), (24, 55, 12), (25, 19, 264), (29, 40, 118)]


def gsv(used_snr):
    out = []
    total = (len(SATS) + 3) // 4
    for i in range(total):
        group = SATS[i * 4:(i + 1) * 4]
        fields = ["GPGSV", str(total), str(i + 1), "%02d" % len(SATS)]
        for prn, el, az in group:
            snr = used_snr.get(prn, "")
            fields += ["%02d" % prn, "%02d" % el, "%03d" % az, snr]
        out.append(sentence(",".join(fields)))
    return out


def main():
    lines = []
    lines.append("# Kalder sample capture: one GPS receiver, 4800 baud 8N1, power-up to fix.\r\n")
    lines.append("# Crosses the GPS week boundary (2026-11-28 23:59:42 UTC) and UTC midnight.\r\n")
    # The serial capture began in the middle of a sentence.
    lines.append("15,,,,,1.83*3A\r\n")

    lat, lon, alt = 47.0 + 22.73 / 60, 8.0 + 32.91 / 60, 431.2
    boot = datetime.datetime(1980, 1, 5, 23, 59, 46, 30000)
    for k in range(3):
        t = boot + datetime.timedelta(seconds=k)
        lines.append(sentence("GPRMC,%s,V,,,,,,,%s,,,N" % (hms(t), ddmmyy(t))))
        lines.append(sentence("GPGGA,%s,,,,,0,00,99.99,,,,,," % hms(t)))
        lines.append(sentence("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99"))

    week_start = datetime.datetime(2026, 11, 28, 23, 58, 27, 250000)
    early = datetime.timedelta(weeks=1024)
    epochs = [(week_start + datetime.timedelta(seconds=k), k) for k in range(2 + 181)]
    for t, k in epochs:
        fixed = k >= 2
        date = t if fixed else t - early
        la, ns, lo, ew = latlon(lat + rng.uniform(-2e-6, 2e-6), lon + rng.uniform(-2e-6, 2e-6))
        sog = "%.3f" % rng.uniform(0.0, 0.09)
        status = "A" if fixed else "V"
        mode = "A" if fixed else "N"
        rmc = sentence("GPRMC,%s,%s,%s,%s,%s,%s,%s,,%s,,,%s" %
                       (hms(t), status, la, ns, lo, ew, sog, ddmmyy(date), mode))
        if t.hour == 0 and t.minute == 0 and t.second == 10:
            # A corrupted byte on the line: one digit of the speed changed in transit.
            i = rmc.index(sog) + len(sog) - 1
            rmc = rmc[:i] + ("7" if rmc[i] != "7" else "3") + rmc[i + 1:]
        lines.append(rmc)
        quality = "1" if fixed else "0"
        gga = sentence("GPGGA,%s,%s,%s,%s,%s,%s,%s,%.2f,%.1f,M,47.3,M,," %
                       (hms(t), la, ns, lo, ew, quality, "08" if fixed else "03",
                        rng.uniform(0.9, 1.1) if fixed else 99.99,
                        alt + rng.uniform(-0.4, 0.4)))
        if t.hour == 23 and t.minute == 59 and t.second == 20:
            # Brown-out of the level shifter: the sentence stops after a few bytes.
            gga = gga[:24] + "\r\n"
        lines.append(gga)
        if t.second % 5 == 0:
            used = [2, 5, 12, 13, 15, 20, 24, 29] if fixed else []
            prns = ["%02d" % p for p in used] + [""] * (12 - len(used))
            lines.append(sentence("GPGSA,A,%s,%s,%.2f,%.2f,%.2f" %
                                  ("3" if fixed else "1", ",".join(prns),
                                   1.8 + rng.uniform(-0.1, 0.1), 1.0 + rng.uniform(-0.1, 0.1),
                                   1.5 + rng.uniform(-0.1, 0.1))))
            snr = {p: "%02d" % rng.randint(28, 46) for p in used}
            lines.extend(gsv(snr))
            lines.append(sentence("GPGLL,%s,%s,%s,%s,%s,%s,%s" %
                                  (la, ns, lo, ew, hms(t), status, mode)))
        if t.second % 10 == 0 and fixed:
            lines.append(sentence("GPZDA,%s,%02d,%02d,%04d,00,00" %
                                  (hms(t), date.day, date.month, date.year)))
    sys.stdout.buffer.write("".join(lines).encode("ascii"))


if __name__ == "__main__":
    main()

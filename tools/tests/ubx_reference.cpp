#include "ubx_reference.h"

#include <cstdlib>

namespace kalder_test {
namespace {

unsigned Byte(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::uint32_t Crc24qBitwise(const std::string& s, std::size_t begin, std::size_t end) {
  std::uint32_t crc = 0;
  for (std::size_t i = begin; i < end; ++i) {
    crc ^= Byte(s, i) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

std::int64_t Le(const std::string& f, std::size_t at, int bytes, bool isSigned) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | Byte(f, 6 + at + i);
  if (isSigned && (v >> (8 * bytes - 1)) != 0) return static_cast<std::int64_t>(v) - (std::int64_t{1} << (8 * bytes));
  return static_cast<std::int64_t>(v);
}

// Days from 1970-01-01, by counting: the tests' dates are few.
std::int64_t Days(int year, int month, int day) {
  static const int kMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int64_t days = 0;
  for (int y = 1970; y < year; ++y) days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
  for (int m = 1; m < month; ++m) {
    days += kMonth[m - 1] + (m == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 1 : 0);
  }
  return days + day - 1;
}

void Split(std::int64_t ms, std::int64_t ns, ReferenceTime& t, bool utc) {
  while (ns < 0) {
    ns += 1000000;
    --ms;
  }
  while (ns >= 1000000) {
    ns -= 1000000;
    ++ms;
  }
  (utc ? t.utcMs : t.gpsMs) = ms;
  t.ns = ns;
  t.utc = utc;
}

void UtcAt(const std::string& f, std::size_t year, std::int64_t nano, ReferenceTime& t) {
  const std::int64_t second = Le(f, year + 6, 1, false);
  const std::int64_t ms = Days(static_cast<int>(Le(f, year, 2, false)), static_cast<int>(Le(f, year + 2, 1, false)),
                               static_cast<int>(Le(f, year + 3, 1, false))) * 86400000 +
                          (Le(f, year + 4, 1, false) * 3600 + Le(f, year + 5, 1, false) * 60 +
                           (second == 60 ? 59 : second)) * 1000;
  Split(ms, nano, t, true);
}

}  // namespace

std::string HexBytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    i += 2;
  }
  return out;
}

ReferenceScan ReferenceFrames(const std::string& d) {
  ReferenceScan scan;
  std::size_t i = 0;
  while (i < d.size()) {
    const unsigned b = Byte(d, i);
    if (b == 0xB5 && i + 1 < d.size() && Byte(d, i + 1) == 0x62) {
      const std::size_t length = i + 6 <= d.size() ? Byte(d, i + 4) + 256 * Byte(d, i + 5) : 0;
      if (i + 6 > d.size() || length > 8192) {
        if (i + 6 > d.size()) ++scan.badUbx;
      } else if (i + 8 + length > d.size()) {
        ++scan.badUbx;
      } else {
        unsigned a = 0, c = 0;
        for (std::size_t k = i + 2; k < i + 6 + length; ++k) {
          a = (a + Byte(d, k)) % 256;
          c = (c + a) % 256;
        }
        if (a == Byte(d, i + 6 + length) && c == Byte(d, i + 7 + length)) {
          scan.frames.push_back({true, i, d.substr(i, 8 + length)});
          i += 8 + length;
          continue;
        }
        ++scan.badUbx;
      }
    } else if (b == 0xD3 && i + 1 < d.size() && (Byte(d, i + 1) & 0xFC) == 0) {
      const std::size_t length = i + 3 <= d.size() ? (Byte(d, i + 1) & 3) * 256 + Byte(d, i + 2) : 0;
      if (i + 6 + length <= d.size() && i + 3 <= d.size() &&
          Crc24qBitwise(d, i, i + 3 + length) ==
              (Byte(d, i + 3 + length) << 16 | Byte(d, i + 4 + length) << 8 | Byte(d, i + 5 + length))) {
        scan.frames.push_back({false, i, d.substr(i, 6 + length)});
        i += 6 + length;
        continue;
      }
      ++scan.badRtcm3;
    }
    scan.text.push_back(d[i]);
    ++i;
  }
  return scan;
}

bool ReferenceDecode(const std::string& f, ReferenceTime& t) {
  t = ReferenceTime();
  t.cls = Byte(f, 2);
  t.id = Byte(f, 3);
  const unsigned id = t.cls << 8 | t.id;
  if (id == 0x0120) {  // NAV-TIMEGPS
    t.tow = static_cast<std::uint32_t>(Le(f, 0, 4, false));
    t.week = static_cast<int>(Le(f, 8, 2, true));
    Split(t.week * std::int64_t{604800000} + t.tow, Le(f, 4, 4, true), t, false);
    t.leap = static_cast<int>(Le(f, 10, 1, true));
    t.valid = (Le(f, 11, 1, false) & 3) == 3;
    t.leapValid = (Le(f, 11, 1, false) & 4) != 0;
    t.tacc = Le(f, 12, 4, false);
    return true;
  }
  if (id == 0x0121) {  // NAV-TIMEUTC
    t.tow = static_cast<std::uint32_t>(Le(f, 0, 4, false));
    t.tacc = Le(f, 4, 4, false);
    UtcAt(f, 12, Le(f, 8, 4, true), t);
    t.valid = (Le(f, 19, 1, false) & 7) == 7;
    return true;
  }
  if (id == 0x0107) {  // NAV-PVT
    t.tow = static_cast<std::uint32_t>(Le(f, 0, 4, false));
    UtcAt(f, 4, Le(f, 16, 4, true), t);
    t.valid = (Le(f, 11, 1, false) & 3) == 3;
    t.tacc = Le(f, 12, 4, false);
    return true;
  }
  if (id == 0x0D01) {  // TIM-TP
    t.tow = static_cast<std::uint32_t>(Le(f, 0, 4, false));
    t.week = static_cast<int>(Le(f, 12, 2, false));
    const std::int64_t sub = Le(f, 4, 4, false) * 1000000 / 4294967296LL;
    const std::int64_t ms = t.week * std::int64_t{604800000} + t.tow;
    const bool utc = (Le(f, 14, 1, false) & 1) != 0;
    // A UTC base counts from 1980-01-06, day 3657 after 1970-01-01.
    Split(utc ? ms + 3657 * std::int64_t{86400000} : ms, sub, t, utc);
    t.hasQerr = (Le(f, 14, 1, false) & 0x10) == 0;
    t.qerr = Le(f, 8, 4, true);
    t.valid = true;
    return true;
  }
  return false;
}

}  // namespace kalder_test

// NMEA 0183 time and date texts into CENTime::SetTimeUTC_NMEA0183, as a receiver
// (or line noise on a serial port) may deliver them.
//
// Input: one flag byte, then the time text and the date text separated by the
// first ',' (as in a sentence). Flag bit 0 passes a null time, bit 1 a null date.
// Besides the sanitizers it checks that the value is normalised with leap offset
// 0, that its UTC fields are within range, and that a well-formed hhmmss time
// with a valid ddmmyy date reads back as the same fields.
#include <kalder/CENTime.h>

#include <string>

#include "fuzz_input.h"

namespace {

bool AllDigits(const std::string& s, std::size_t n) {
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int Two(const std::string& s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

int DaysInMonth(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Exactly six digits, optionally followed by '.' and digits: a time the
// receiver could have sent.
bool PlainTime(const std::string& s) {
  if (!AllDigits(s, 6)) return false;
  if (s.size() == 6) return true;
  if (s[6] != '.' || s.size() > 10) return false;
  for (std::size_t i = 7; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  // Texts stop at a NUL byte, as C strings do.
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  rest = rest.substr(0, rest.find('\0'));
  const std::size_t comma = rest.find(',');
  const std::string timeText = rest.substr(0, comma);
  const std::string dateText = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
  const bool nullTime = (flags & 1) != 0;
  const bool nullDate = (flags & 2) != 0;

  CENTime t(1930, 18.0, 18);
  t.SetTimeUTC_NMEA0183(nullTime ? nullptr : timeText.c_str(),
                        nullDate ? nullptr : dateText.c_str());
  KALDER_FUZZ_CHECK(t.m_dSecOfWeek >= 0.0 && t.m_dSecOfWeek < CENTime::SECONDS_PER_WEEK);
  KALDER_FUZZ_CHECK(t.m_nLeapSeconds == 0);

  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  double second = 0.0;
  t.GetTimeUTC(day, month, year, hour, minute, second);
  kalder_fuzz::CheckUtcFields(day, month, hour, minute, second);

  if (!nullTime && !nullDate && PlainTime(timeText) && dateText.size() == 6 &&
      AllDigits(dateText, 6)) {
    const int h = Two(timeText, 0), mi = Two(timeText, 2), s = Two(timeText, 4);
    const int d = Two(dateText, 0), mo = Two(dateText, 2), yy = Two(dateText, 4);
    const int y = yy < 80 ? 2000 + yy : 1900 + yy;
    if (h < 24 && mi < 60 && s < 60 && mo >= 1 && mo <= 12 && d >= 1 &&
        d <= DaysInMonth(mo, y)) {
      KALDER_FUZZ_CHECK(day == d && month == mo && year == y);
      KALDER_FUZZ_CHECK(hour == h && minute == mi);
      // The fraction goes through a double subtraction: close, not exact.
      const double expected = std::atof(timeText.c_str() + 4);
      KALDER_FUZZ_CHECK(std::fabs(second - expected) < 1e-6);
    }
  }
  return 0;
}

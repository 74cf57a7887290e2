#include "time/forms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kalder_tool {
namespace {

// 1970-01-01 and the GPS epoch 1980-01-06 as Modified Julian Dates.
constexpr std::int64_t kMjdOfUnixEpoch = 40587;
constexpr double kMjdOfGpsEpoch = 44244.0;
static_assert(kMjdOfUnixEpoch + 3657 == 44244, "the GPS epoch is day 3657 from 1970");

// The GPS seconds CENTime's int weeks hold, either way.
constexpr double kGpsSecondsHeld = 2147483647.0 * CENTime::SECONDS_PER_WEEK;

constexpr std::int64_t kMsPerWeek = 604800000;
constexpr std::int64_t kGpsEpochUnixMs = static_cast<std::int64_t>(CENTime::GPS_EPOCH_UNIX) * 1000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// "", or "Thh:mm:ss[.f...][Z]" (a space for the T) from at to the end.
bool ParseTimeOfDay(const std::string& s, std::size_t at, UtcText& utc) {
  if (at == s.size()) return true;  // a date alone: its midnight
  int whole = 0;
  if ((s[at] != 'T' && s[at] != ' ') || !Digits(s, at + 1, 2, utc.hour) || at + 3 >= s.size() ||
      s[at + 3] != ':' || !Digits(s, at + 4, 2, utc.minute) || at + 6 >= s.size() ||
      s[at + 6] != ':' || !Digits(s, at + 7, 2, whole)) {
    return false;
  }
  std::size_t end = s.size();
  if (s[end - 1] == 'Z') --end;
  const std::size_t fractionAt = at + 9;
  double fraction = 0.0;
  if (end > fractionAt) {
    if (s[fractionAt] != '.' || end == fractionAt + 1) return false;
    for (std::size_t i = fractionAt + 1; i < end; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    fraction = std::strtod(("0" + s.substr(fractionAt, end - fractionAt)).c_str(), nullptr);
  } else if (end < fractionAt) {
    return false;
  }
  utc.second = whole + fraction;
  return utc.hour <= 23 && utc.minute <= 59 && whole <= 60;
}

// "-1.500" for whole -2 and fraction 500 of 1000: a value whole + fraction/scale,
// whole rounded down, with digits decimals.
std::string Fixed(std::int64_t whole, std::int64_t fraction, std::int64_t scale, int digits) {
  char text[64];
  if (whole < 0 && fraction != 0) {
    std::snprintf(text, sizeof text, "-%lld.%0*lld", static_cast<long long>(-(whole + 1)), digits,
                  static_cast<long long>(scale - fraction));
  } else {
    std::snprintf(text, sizeof text, "%lld.%0*lld", static_cast<long long>(whole), digits,
                  static_cast<long long>(fraction));
  }
  return text;
}

}  // namespace

bool ParseCalendarUtc(const std::string& text, UtcText& utc) {
  UtcText read;
  if (!Digits(text, 0, 4, read.date.year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, read.date.month) || text[7] != '-' || !Digits(text, 8, 2, read.date.day) ||
      !IsRealDate(read.date) || !ParseTimeOfDay(text, 10, read)) {
    return false;
  }
  utc = read;
  return true;
}

bool ParseOrdinalUtc(const std::string& text, UtcText& utc) {
  UtcText read;
  int year = 0, dayOfYear = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 8 || text[4] != '-' ||
      !Digits(text, 5, 3, dayOfYear) || dayOfYear < 1 || dayOfYear > (IsLeapYear(year) ? 366 : 365) ||
      !ParseTimeOfDay(text, 8, read)) {
    return false;
  }
  read.date = AddDays(CivilDate{year, 1, 1}, dayOfYear - 1);
  utc = read;
  return true;
}

void SetFromUtc(const UtcText& utc, CENTime& t) {
  t.SetTimeUTC(utc.date.day, utc.date.month, utc.date.year, utc.hour, utc.minute,
               utc.SecondSixty() ? utc.second - 1.0 : utc.second, 0);
}

bool SetFromUnix(double unixSeconds, CENTime& t) {
  const double gps = unixSeconds - CENTime::GPS_EPOCH_UNIX;
  if (!(std::fabs(gps) <= kGpsSecondsHeld)) return false;
  t.SetTime(gps, 0);
  return true;
}

bool SetFromMjd(double mjd, CENTime& t) {
  if (!(std::fabs(mjd) < 1e13)) return false;  // far beyond the weeks; keeps the day exact
  // Whole days and the fraction apart, so that the fraction keeps its digits.
  const double days = std::floor(mjd);
  const double gps = (days - kMjdOfGpsEpoch) * 86400.0 + (mjd - days) * 86400.0;
  if (!(std::fabs(gps) <= kGpsSecondsHeld)) return false;
  t.SetTime(gps, 0);
  return true;
}

int FullWeek(int tenBitWeek, int referenceWeek) {
  const std::int64_t periods = FloorDiv(static_cast<std::int64_t>(referenceWeek) - tenBitWeek, 1024);
  return static_cast<int>(tenBitWeek + 1024 * periods);
}

OtherForms OtherFormsOf(const CENTime& shown, bool inLeapSecond) {
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  OtherForms forms;
  const std::int64_t gpsMs = static_cast<std::int64_t>(shown.m_nWeek) * kMsPerWeek +
                             std::llround(shown.m_dSecOfWeek * 1000.0);
  const std::int64_t unixMs =
      gpsMs + kGpsEpochUnixMs - static_cast<std::int64_t>(shown.m_nLeapSeconds) * 1000;
  const std::int64_t unixWhole = FloorDiv(unixMs, 1000);
  forms.unixSeconds = Fixed(unixWhole, unixMs - unixWhole * 1000, 1000, 3);

  const std::int64_t day = FloorDiv(unixMs, kMsPerDay);
  const std::int64_t msOfDay = unixMs - day * kMsPerDay;
  // Nine decimals of a day: 86.4 us, so that the text reads back to the millisecond.
  const std::int64_t billionths = (msOfDay * 1000000000 + kMsPerDay / 2) / kMsPerDay;
  forms.mjd = Fixed(day + kMjdOfUnixEpoch, billionths, 1000000000, 9);

  // A leap second belongs to the day it ends, as its UTC text 23:59:60 says.
  CivilDate date;
  std::int64_t msOfDate = 0;
  SplitUtcMs(inLeapSecond ? unixMs - 1000 : unixMs, date, msOfDate);
  const std::int64_t dayNumber = DaysFromCivil(date);
  const std::int64_t ordinal = dayNumber - DaysFromCivil(CivilDate{date.year, 1, 1}) + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%03lld", date.year, static_cast<long long>(ordinal));
  forms.ordinalDate = text;
  // 1970-01-01, day 0, was a Thursday.
  forms.dayOfWeek = kDays[dayNumber + 4 - 7 * FloorDiv(dayNumber + 4, 7)];

  forms.rollovers = static_cast<int>(FloorDiv(shown.m_nWeek, 1024));
  forms.tenBitWeek = static_cast<int>(shown.m_nWeek - 1024LL * forms.rollovers);
  return forms;
}

}  // namespace kalder_tool

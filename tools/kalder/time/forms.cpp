#include "time/forms.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gps/leap.h"

namespace kalder_tool {
namespace {

// 1970-01-01 and the GPS epoch 1980-01-06 as Modified Julian Dates.
constexpr std::int64_t kMjdOfUnixEpoch = 40587;
constexpr double kMjdOfGpsEpoch = 44244.0;
static_assert(kMjdOfUnixEpoch + kGpsEpochDay == 44244, "the GPS epoch is day 3657 from 1970");

// The GPS seconds CENTime's int weeks hold, either way.
constexpr double kGpsSecondsHeld = 2147483647.0 * CENTime::SECONDS_PER_WEEK;

// GST's weeks begin at GPS week 1024.
constexpr std::int64_t kGstWeekZero = 1024;
// BDT's begin at 2006-01-01 00:00:00 UTC, when GPS - UTC was 14 s: day 13149 from
// 1970 ((2006 - 1970) x 365 + 9 leap days), 13149 - 3657 = 9492 days after the
// GPS epoch, which is 1356 weeks.
constexpr std::int64_t kBdtWeekZero = 1356;
constexpr std::int64_t kGpsMinusBdtMs = 14000;
static_assert(13149 - 3657 == kBdtWeekZero * 7, "BDT week 0 begins on a GPS week's first day");
// GLONASS time is UTC(SU), UTC + 3 h; its four-year intervals begin 1996-01-01.
constexpr std::int64_t kGlonassMinusUtcMs = 3 * 3600 * 1000;
constexpr int kGlonassFirstYear = 1996;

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

UtcRead ParseCalendarUtc(const std::string& text, UtcText& utc, std::string* why) {
  UtcText read;
  if (!Digits(text, 0, 4, read.date.year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, read.date.month) || text[7] != '-' || !Digits(text, 8, 2, read.date.day) ||
      !ParseTimeOfDay(text, 10, read)) {
    return UtcRead::Malformed;
  }
  if (!IsRealDate(read.date)) {
    if (why != nullptr) *why = NoSuchDay(read.date);
    return UtcRead::NoSuchDay;
  }
  utc = read;
  return UtcRead::Read;
}

UtcRead ParseOrdinalUtc(const std::string& text, UtcText& utc, std::string* why) {
  UtcText read;
  int year = 0, dayOfYear = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 8 || text[4] != '-' || !Digits(text, 5, 3, dayOfYear) ||
      !ParseTimeOfDay(text, 8, read)) {
    return UtcRead::Malformed;
  }
  const int days = IsLeapYear(year) ? 366 : 365;
  if (dayOfYear < 1 || dayOfYear > days) {
    if (why != nullptr) {
      *why = dayOfYear < 1 ? "the days of a year count from 001" : std::to_string(year) + " has " +
                                                                       std::to_string(days) + " days";
    }
    return UtcRead::NoSuchDay;
  }
  read.date = AddDays(CivilDate{year, 1, 1}, dayOfYear - 1);
  utc = read;
  return UtcRead::Read;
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

bool SetFromGpsWeek(std::int64_t week, double seconds, CENTime& t) {
  // Beyond every week CENTime holds; and below it, the milliseconds fit 64 bits.
  if (!(std::fabs(seconds) < 1e15) || week < INT32_MIN - 2LL || week > INT32_MAX + 2LL) return false;
  const std::int64_t ms = week * kMsPerWeek + std::llround(seconds * 1000.0);
  const std::int64_t shown = FloorDiv(ms, kMsPerWeek);
  if (shown < INT32_MIN || shown > INT32_MAX) return false;
  t.SetTime(static_cast<int>(shown), seconds - static_cast<double>(shown - week) * CENTime::SECONDS_PER_WEEK, 0);
  return true;
}

bool SetFromGstWeek(std::int64_t week, double seconds, CENTime& t) {
  return SetFromGpsWeek(week + kGstWeekZero, seconds, t);
}

bool SetFromBdtWeek(std::int64_t week, double seconds, CENTime& t) {
  return SetFromGpsWeek(week + kBdtWeekZero, seconds + kGpsMinusBdtMs / 1000.0, t);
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
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%03lld", date.year, static_cast<long long>(ordinal));
  forms.ordinalDate = text;
  // 1970-01-01, day 0, was a Thursday.
  forms.dayOfWeek = kDays[dayNumber + 4 - 7 * FloorDiv(dayNumber + 4, 7)];

  forms.rollovers = static_cast<int>(FloorDiv(shown.m_nWeek, 1024));
  forms.tenBitWeek = static_cast<int>(shown.m_nWeek - 1024LL * forms.rollovers);

  // TAI counts on from the GPS epoch's 00:00:19 TAI, without leap seconds.
  CivilDate taiDate;
  std::int64_t taiMs = 0;
  SplitUtcMs(gpsMs + kGpsEpochUnixMs + kTaiMinusGps * 1000LL, taiDate, taiMs);
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lld", taiDate.year, taiDate.month,
                taiDate.day, static_cast<long long>(taiMs / 3600000), static_cast<long long>(taiMs / 60000 % 60),
                static_cast<long long>(taiMs / 1000 % 60), static_cast<long long>(taiMs % 1000));
  forms.tai = text;

  const auto weekAndTow = [](std::int64_t ms) {
    const std::int64_t week = FloorDiv(ms, kMsPerWeek);
    const std::int64_t tow = ms - week * kMsPerWeek;
    return std::to_string(week) + " " + Fixed(tow / 1000, tow % 1000, 1000, 3);
  };
  forms.gst = weekAndTow(gpsMs - kGstWeekZero * kMsPerWeek);
  forms.bdt = weekAndTow(gpsMs - kGpsMinusBdtMs - kBdtWeekZero * kMsPerWeek);

  // Moscow's day and time of day; a leap second is second 60 of its hour there too.
  const std::int64_t moscowMs = (inLeapSecond ? unixMs - 1000 : unixMs) + kGlonassMinusUtcMs;
  const std::int64_t moscowDay = FloorDiv(moscowMs, kMsPerDay);
  const std::int64_t ofDay = moscowMs - moscowDay * kMsPerDay;
  const int year = CivilFromDays(moscowDay).year;
  const std::int64_t interval = FloorDiv(year - kGlonassFirstYear, 4);
  const std::int64_t dayInInterval =
      moscowDay - DaysFromCivil(CivilDate{static_cast<int>(kGlonassFirstYear + 4 * interval), 1, 1}) + 1;
  std::snprintf(text, sizeof text, "N4 %lld, day %lld, %02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(interval + 1), static_cast<long long>(dayInInterval),
                static_cast<long long>(ofDay / 3600000), static_cast<long long>(ofDay / 60000 % 60),
                static_cast<long long>(ofDay / 1000 % 60 + (inLeapSecond ? 1 : 0)),
                static_cast<long long>(ofDay % 1000));
  forms.glonass = text;
  return forms;
}

}  // namespace kalder_tool

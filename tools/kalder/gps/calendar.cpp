#include "gps/calendar.h"

#include <cstdio>

#include <kalder/CENTime.h>

namespace kalder_tool {
namespace {

// The GPS epoch's day: CENTime counts from there, the host from 1970-01-01.
static_assert(kGpsEpochDay * kSecondsPerDay == static_cast<std::int64_t>(CENTime::GPS_EPOCH_UNIX),
              "the GPS epoch is a midnight, 1980-01-06: ten years, two of them leap, and five days");

// CENTime's weeks are ints: days beyond them are held at the ends of that range.
constexpr std::int64_t kDayLimit = static_cast<std::int64_t>(2147483647) * 7;

}  // namespace

int DaysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsRealDate(const CivilDate& d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= DaysInMonth(d.year, d.month);
}

std::string NoSuchDay(const CivilDate& date) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  char text[64];
  if (date.month < 1 || date.month > 12) {
    std::snprintf(text, sizeof text, "there is no month %02d", date.month);
  } else if (date.day < 1) {
    std::snprintf(text, sizeof text, "the days of a month count from 01");
  } else {
    std::snprintf(text, sizeof text, "%s %d has %d days", kMonths[date.month - 1], date.year,
                  DaysInMonth(date.year, date.month));
  }
  return text;
}

int YearOfTwoDigits(int yy) {
  if (yy < 0 || yy > 99) return -1;
  return yy < kFirstTwoDigitYear % 100 ? 2000 + yy : 1900 + yy;
}

std::int64_t DaysFromCivil(const CivilDate& date) {
  CENTime t(0, 0.0, 0);
  t.SetTimeUTC(date.day, date.month, date.year, 0, 0, 0.0, 0);
  // Whole days on the GPS scale: week * 7 + seconds / 86400, both exact.
  const std::int64_t days = static_cast<std::int64_t>(t.m_nWeek) * 7 +
                            static_cast<std::int64_t>(t.m_dSecOfWeek) / kSecondsPerDay;
  return days + kGpsEpochDay;
}

CivilDate CivilFromDays(std::int64_t days) {
  std::int64_t fromEpoch = days - kGpsEpochDay;
  if (fromEpoch > kDayLimit) fromEpoch = kDayLimit;
  if (fromEpoch < -kDayLimit) fromEpoch = -kDayLimit;
  // Floor division by 7: the week may be negative, its day never is.
  std::int64_t week = fromEpoch / 7;
  std::int64_t dayOfWeek = fromEpoch % 7;
  if (dayOfWeek < 0) {
    dayOfWeek += 7;
    --week;
  }
  const CENTime t(static_cast<int>(week), static_cast<double>(dayOfWeek * kSecondsPerDay), 0);
  CivilDate d;
  int hour = 0, minute = 0;
  double second = 0.0;
  t.GetTimeUTC(d.day, d.month, d.year, hour, minute, second);
  return d;
}

CivilDate AddDays(const CivilDate& date, std::int64_t days) {
  return CivilFromDays(DaysFromCivil(date) + days);
}

void SplitUtcMs(std::int64_t utcMs, CivilDate& date, std::int64_t& msOfDay) {
  std::int64_t days = utcMs / kMsPerDay;
  msOfDay = utcMs % kMsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
  date = CivilFromDays(days);
}

std::string UtcDateText(std::int64_t utcUnix) {
  CivilDate d;
  std::int64_t msOfDay = 0;
  SplitUtcMs(utcUnix * 1000, d, msOfDay);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

}  // namespace kalder_tool

#include "gps/calendar.h"

#include <cstdint>
#include <cstdio>

#include <kalder/CENTime.h>

namespace kalder_tool {
namespace {

// The GPS epoch's day: CENTime counts from there, the host from 1970-01-01.
static_assert(kGpsEpochDay * kSecondsPerDay == static_cast<std::int64_t>(CENTime::GPS_EPOCH_UNIX),
              "the GPS epoch is a midnight, 1980-01-06: ten years, two of them leap, and five days");

// The Gregorian calendar repeats every 400 years, 146097 days: a date is taken
// by whole cycles into 1970-2369, where CENTime holds every day, and its day
// count or year moved back by as many cycles. So every year an int holds has
// its days, where CENTime's int weeks end some 41 million years either way,
// within a week of the last instants kalder time shows.
constexpr std::int64_t kDaysPerCycle = 146097;
constexpr std::int64_t kYearsPerCycle = 400;
constexpr std::int64_t kFirstYearHeld = 1970;
static_assert(kDaysPerCycle == kYearsPerCycle * 365 + kYearsPerCycle / 4 - kYearsPerCycle / 100 + kYearsPerCycle / 400,
              "400 years of 365 days and a leap day every 4th, less three centuries");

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
  // Months may carry into years: the cycles are counted from the year given,
  // and carrying inside 1970-2369 gives what it gives anywhere else.
  const std::int64_t cycles = FloorDiv(date.year - kFirstYearHeld, kYearsPerCycle);  // |cycles| <= 5368710
  const int year = static_cast<int>(date.year - cycles * kYearsPerCycle);            // [1970, 2369]
  CENTime t(0, 0.0, 0);
  t.SetTimeUTC(date.day, date.month, year, 0, 0, 0.0, 0);
  // Whole days on the GPS scale: week * 7 + seconds / 86400, both exact.
  const std::int64_t days = static_cast<std::int64_t>(t.m_nWeek) * 7 +
                            static_cast<std::int64_t>(t.m_dSecOfWeek) / kSecondsPerDay;
  return days + kGpsEpochDay + cycles * kDaysPerCycle;
}

CivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t cycles = FloorDiv(days, kDaysPerCycle);
  const std::int64_t fromEpoch = days - cycles * kDaysPerCycle - kGpsEpochDay;  // [-3657, 142439]
  const std::int64_t week = FloorDiv(fromEpoch, 7);
  const CENTime t(static_cast<int>(week), static_cast<double>((fromEpoch - week * 7) * kSecondsPerDay), 0);
  CivilDate d;
  int hour = 0, minute = 0;
  double second = 0.0;
  t.GetTimeUTC(d.day, d.month, d.year, hour, minute, second);
  const std::int64_t year = d.year + cycles * kYearsPerCycle;
  // Beyond the years of an int: their last day, or their first.
  if (year > INT32_MAX) return {INT32_MAX, 12, 31};
  if (year < INT32_MIN) return {INT32_MIN, 1, 1};
  d.year = static_cast<int>(year);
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

// The host's calendar: UTC dates and times of day as values, the day count
// between them, and the two-digit years receivers send.
//
// Dates are proleptic Gregorian, counted in days from 1970-01-01 (day 0); UTC has
// 86400 s a day here, the leap second (second 60) being the caller's to place
// (gps/leap.h). The conversions are the library's (CENTime::SetTimeUTC and
// GetTimeUTC), so the host and the library never disagree on a date:
//
//     DaysFromCivil({1980, 1, 6})  == 3657            the GPS epoch
//     CivilFromDays(-1)            == {1969, 12, 31}
//     AddDays({2016, 12, 31}, 1)   == {2017, 1, 1}
//
// A two-digit year yy is 1900 + yy for 80-99 and 2000 + yy for 00-79: the window
// 1980-2079 that CENTime::SetTimeUTC_NMEA0183 also reads.
#ifndef KALDER_TOOL_GPS_CALENDAR_H
#define KALDER_TOOL_GPS_CALENDAR_H

#include <cstdint>
#include <string>

namespace kalder_tool {

constexpr int kFirstTwoDigitYear = 1980;
constexpr int kLastTwoDigitYear = 2079;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kMsPerDay = kSecondsPerDay * 1000;
constexpr std::int64_t kMsPerWeek = 7 * kMsPerDay;
// The GPS epoch, 1980-01-06: its day from 1970-01-01, and that midnight in ms.
constexpr std::int64_t kGpsEpochDay = 3657;
constexpr std::int64_t kGpsEpochUnixMs = kGpsEpochDay * kMsPerDay;

// a / b rounded down (b > 0): FloorDiv(-1, 7) is -1, where -1 / 7 is 0.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
};

inline bool operator==(const CivilDate& a, const CivilDate& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}
inline bool operator!=(const CivilDate& a, const CivilDate& b) { return !(a == b); }

constexpr bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28-31 for month 1-12; 0 for any other month.
int DaysInMonth(std::int64_t year, int month);

// True when the fields name a real day (month 1-12, day 1 to its month's last).
bool IsRealDate(const CivilDate& date);

// Why fields that name no day name none: "there is no month 13", "the days of
// a month count from 01", "February 2017 has 28 days". date must be no real day.
std::string NoSuchDay(const CivilDate& date);

// yy 0-99 as a full year of the 1980-2079 window; -1 outside 0-99.
int YearOfTwoDigits(int yy);

// True for years a two-digit field can name: 1980-2079.
constexpr bool InTwoDigitWindow(int year) {
  return year >= kFirstTwoDigitYear && year <= kLastTwoDigitYear;
}

// Days since 1970-01-01 of a real date (see IsRealDate; other fields carry into
// the next larger one, as CENTime::SetTimeUTC carries them).
std::int64_t DaysFromCivil(const CivilDate& date);

// The date of a day count since 1970-01-01, for every year an int holds.
CivilDate CivilFromDays(std::int64_t days);

// date moved by days (either sign), across months and years.
CivilDate AddDays(const CivilDate& date, std::int64_t days);

// The UTC date and the milliseconds into the day of a count of milliseconds since
// 1970-01-01 (either sign: -1 is 1969-12-31, 86399999 ms).
void SplitUtcMs(std::int64_t utcMs, CivilDate& date, std::int64_t& msOfDay);

// "YYYY-MM-DD": the UTC date of a second since 1970-01-01 (either sign).
std::string UtcDateText(std::int64_t utcUnix);

}  // namespace kalder_tool

#endif

// UTC calendar arithmetic: seconds since 1970-01-01 00:00:00 UTC to calendar
// fields and back, by exact integer arithmetic on the proleptic Gregorian calendar.
// No time zone, no leap seconds (every day has 86400 s), no C library calls.
#ifndef KALDER_TIME_CIVIL_H
#define KALDER_TIME_CIVIL_H

#include <cstdint>

namespace kalder::civil {

// Calendar fields as the C library's struct tm holds them.
struct Fields {
  std::int64_t year;  // full year (not year - 1900); may be <= 0
  int month;          // 1-12
  int day;            // 1-31
  int hour;           // 0-23
  int minute;         // 0-59
  int second;         // 0-59
};

// Days from 1970-01-01 to y-m-d (m 1-12, d 1-31), negative before it.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) noexcept;

// The date of a day count from 1970-01-01.
void CivilFromDays(std::int64_t days, std::int64_t& y, int& m, int& d) noexcept;

// timegm: the seconds of the given fields. Fields outside their ranges carry into
// the next larger field as timegm carries them: month 13 of 2016 is January 2017,
// day 32 of January is 1 February, day 0 is the last day of the month before,
// negative hours, minutes and seconds borrow, second 60 carries. Every int value
// of every field is accepted (year is the full year), and second may be anything
// within +-2^62; the result always fits.
std::int64_t SecondsFromFields(std::int64_t year, std::int64_t month, std::int64_t day,
                               std::int64_t hour, std::int64_t minute,
                               std::int64_t second) noexcept;

// gmtime: the fields of t. Every int64 t gives exact fields; the year may then
// lie far outside the range of struct tm.
Fields FieldsFromSeconds(std::int64_t t) noexcept;

}  // namespace kalder::civil

#endif

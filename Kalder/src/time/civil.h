// UTC calendar arithmetic: seconds since 1970-01-01 00:00:00 UTC to calendar
// fields and back, by exact integer arithmetic on the proleptic Gregorian calendar.
// No time zone, no leap seconds (every day has 86400 s), no C library calls.
//
// The range of every receiver's time, 1970 to 2105, takes an inline path in
// 32-bit unsigned arithmetic (civil.cpp says why it gives the same results);
// everything else, the general path in civil.cpp.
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
inline std::int64_t SecondsFromFields(std::int64_t year, std::int64_t month, std::int64_t day,
                                      std::int64_t hour, std::int64_t minute,
                                      std::int64_t second) noexcept;

// gmtime: the fields of t. Every int64 t gives exact fields; the year may then
// lie far outside the range of struct tm.
inline Fields FieldsFromSeconds(std::int64_t t) noexcept;

// ---- implementation ------------------------------------------------------------

namespace detail {

// The general paths (civil.cpp).
std::int64_t SecondsFromFieldsWide(std::int64_t year, std::int64_t month, std::int64_t day,
                                   std::int64_t hour, std::int64_t minute,
                                   std::int64_t second) noexcept;
Fields FieldsFromSecondsWide(std::int64_t t) noexcept;

// Neri and Schneider's calendar ("Euclidean affine functions and their
// application to calendar algorithms", 2022) on the computational calendar,
// whose years start on 1 March, counted in days from 0000-03-01.
constexpr std::uint32_t kEpochShift = 719468;  // 0000-03-01 to 1970-01-01

// Days from 1970-01-01 to the first of the month, 1970 <= year <= 2105, 1 <= month <= 12.
inline std::uint32_t MonthStartDays32(std::uint32_t year, std::uint32_t month) noexcept {
  const std::uint32_t janFeb = month <= 2;
  const std::uint32_t y = year - janFeb;                  // [1969, 2105]
  const std::uint32_t m = janFeb ? month + 12 : month;    // [3, 14]
  const std::uint32_t century = y / 100;                  // [19, 21]
  // 1461 / 4 days a Julian year, less the century days that are not leap days.
  const std::uint32_t yearStart = 1461 * y / 4 - century + century / 4;
  const std::uint32_t monthStart = (979 * m - 2919) / 32;  // [0, 337]: 153 days / 5 months
  return yearStart + monthStart - kEpochShift;             // [0, 49673]
}

// The fields of 0 <= t < 2^32 (1970-01-01 to 2106-02-07).
inline Fields FieldsFromSeconds32(std::uint32_t t) noexcept {
  const std::uint32_t days = t / 86400;                    // [0, 49710]
  const std::uint32_t secOfDay = t - days * 86400;         // [0, 86399]
  const std::uint32_t n1 = 4 * (days + kEpochShift) + 3;   // < 2^22
  const std::uint32_t century = n1 / 146097;               // [19, 21]
  const std::uint32_t n2 = (n1 % 146097) | 3;              // 4 * day of century + 3
  // The year of the century and the day of the year in one product: the high
  // half is n2 / 1461, the low half the rest scaled by 2^32 / 1461.
  const std::uint64_t p2 = std::uint64_t{2939745} * n2;
  const std::uint32_t yearOfCentury = static_cast<std::uint32_t>(p2 >> 32);  // [0, 99]
  const std::uint32_t dayOfYear = static_cast<std::uint32_t>(p2) / 11758980;  // [0, 365]
  // Months of 30.6 days from March: the high half the month, the low half the day.
  const std::uint32_t n3 = 2141 * dayOfYear + 197913;
  const std::uint32_t janFeb = dayOfYear >= 306;
  const std::uint32_t year = 100 * century + yearOfCentury + janFeb;  // [1970, 2106]
  Fields f{};
  f.year = year;
  f.month = static_cast<int>((n3 >> 16) - (janFeb ? 12 : 0));  // [1, 12]
  f.day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);          // [1, 31]
  f.hour = static_cast<int>(secOfDay / 3600);
  f.minute = static_cast<int>(secOfDay / 60 % 60);
  f.second = static_cast<int>(secOfDay % 60);
  return f;
}

}  // namespace detail

inline std::int64_t SecondsFromFields(std::int64_t year, std::int64_t month, std::int64_t day,
                                      std::int64_t hour, std::int64_t minute,
                                      std::int64_t second) noexcept {
  if (year >= 1970 && year <= 2105 && month >= 1 && month <= 12) {
    // Days, hours, minutes and seconds add as counts from the first of the
    // month; with every field within int the magnitudes stay below 2^57.
    const std::int64_t days = std::int64_t{detail::MonthStartDays32(
                                  static_cast<std::uint32_t>(year),
                                  static_cast<std::uint32_t>(month))} + (day - 1);
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
  }
  return detail::SecondsFromFieldsWide(year, month, day, hour, minute, second);
}

inline Fields FieldsFromSeconds(std::int64_t t) noexcept {
  if (t >= 0 && t <= std::int64_t{UINT32_MAX}) {
    return detail::FieldsFromSeconds32(static_cast<std::uint32_t>(t));
  }
  return detail::FieldsFromSecondsWide(t);
}

}  // namespace kalder::civil

#endif

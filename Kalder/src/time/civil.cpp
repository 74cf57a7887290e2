// Calendar arithmetic after Howard Hinnant's days_from_civil / civil_from_days
// (http://howardhinnant.github.io/date_algorithms.html), in 64-bit integers.
//
// The Gregorian calendar repeats every 400 years, an "era" of exactly 146097
// days. Counting years from March makes the leap day the last day of the year,
// so the day of the year follows from the month by one linear formula and
// February's length never enters it.
//
// The inline paths of civil.h (1970 to 2105) are Neri and Schneider's form of
// the same calendar: each division by 4, 100, 1461, 146097 or a month's 153/5
// days becomes a multiplication whose high and low halves give a quotient and a
// scaled remainder at once. Within 32 bits unsigned their products are exact
// over the whole range, and the tests compare both paths on every day of it.
#include "time/civil.h"

#include <cstdint>

namespace kalder::civil {
namespace {

static_assert(sizeof(std::int64_t) == 8);

// Floor division and its non-negative remainder: C++ '/' truncates toward zero,
// the calendar needs floor for dates before an era or epoch.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// Days from 0000-03-01 to 1970-01-01, in the width of this file's arithmetic.
constexpr std::int64_t kEpochShift = detail::kEpochShift;

}  // namespace

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) noexcept {
  y -= m <= 2;                                   // years start in March
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;        // [0, 399]
  const std::int64_t mp = (m + 9) % 12;          // [0, 11], March = 0
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;            // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // [0, 146096]
  return era * 146097 + doe - kEpochShift;
}

void CivilFromDays(std::int64_t days, std::int64_t& y, int& m, int& d) noexcept {
  days += kEpochShift;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t doe = days - era * 146097;                              // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);            // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                                 // [0, 11]
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);                         // [1, 31]
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);                            // [1, 12]
  y = yoe + era * 400 + (m <= 2);
}

namespace detail {

std::int64_t SecondsFromFieldsWide(std::int64_t year, std::int64_t month, std::int64_t day,
                                   std::int64_t hour, std::int64_t minute,
                                   std::int64_t second) noexcept {
  // Months carry into years first (month 13 of 2016 is January 2017, month 0 is
  // December of the year before); days, hours, minutes and seconds then simply
  // add as counts from the first of that month, which is how timegm carries them.
  // With every field within int, the magnitudes stay below 2^57.
  const std::int64_t m0 = month - 1;
  year += FloorDiv(m0, 12);
  const int m = static_cast<int>(FloorMod(m0, 12)) + 1;
  const std::int64_t days = DaysFromCivil(year, m, 1) + (day - 1);
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

Fields FieldsFromSecondsWide(std::int64_t t) noexcept {
  // Not t - FloorDiv(t, 86400) * 86400: at INT64_MIN that product overflows.
  std::int64_t days = t / 86400;
  std::int64_t secOfDay = t % 86400;  // (-86400, 86400)
  if (secOfDay < 0) {
    secOfDay += 86400;  // [0, 86399]
    --days;
  }
  Fields f{};
  CivilFromDays(days, f.year, f.month, f.day);
  f.hour = static_cast<int>(secOfDay / 3600);
  f.minute = static_cast<int>(secOfDay / 60 % 60);
  f.second = static_cast<int>(secOfDay % 60);
  return f;
}

}  // namespace detail
}  // namespace kalder::civil

// Calendar arithmetic: day counts both ways over a long range, and the carries
// of timegm, with the C library's timegm and gmtime_r as the reference.
#include "time/civil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <random>

namespace {

using kalder::civil::CivilFromDays;
using kalder::civil::DaysFromCivil;
using kalder::civil::Fields;
using kalder::civil::FieldsFromSeconds;
using kalder::civil::SecondsFromFields;

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(std::int64_t y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[m - 1] + (m == 2 && IsLeap(y));
}

// Every day from 1 January of year -10000 to 31 December 10000: the day count
// goes up by one from each date to the next, and back again.
TEST(Civil, EveryDayOfTwentyThousandYearsRoundTrips) {
  std::int64_t y = -10000;
  int m = 1, d = 1;
  const std::int64_t first = DaysFromCivil(y, m, d);
  const std::int64_t last = DaysFromCivil(10000, 12, 31);
  // Years -10000 to 9999 are 50 cycles of 400 years; 10000 is a leap year.
  ASSERT_EQ(last - first + 1, 50 * 146097 + 366);
  for (std::int64_t n = first; n <= last; ++n) {
    ASSERT_EQ(DaysFromCivil(y, m, d), n) << y << "-" << m << "-" << d;
    std::int64_t cy;
    int cm, cd;
    CivilFromDays(n, cy, cm, cd);
    ASSERT_TRUE(cy == y && cm == m && cd == d) << n << ": " << cy << "-" << cm << "-" << cd;
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
}

TEST(Civil, EpochsAndKnownDays) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
  EXPECT_EQ(DaysFromCivil(1980, 1, 6), 3657);  // the GPS epoch
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(DaysFromCivil(0, 3, 1), -719468);
  EXPECT_EQ(DaysFromCivil(1600, 1, 1), -135140);
}

// The ends of a 32-bit year, in every month.
TEST(Civil, ExtremeYearsRoundTrip) {
  for (std::int64_t y : {std::int64_t{INT_MIN}, std::int64_t{INT_MIN} + 1, std::int64_t{-1},
                         std::int64_t{0}, std::int64_t{1}, std::int64_t{INT_MAX} - 1,
                         std::int64_t{INT_MAX}}) {
    for (int m = 1; m <= 12; ++m) {
      for (int d : {1, DaysInMonth(y, m)}) {
        const std::int64_t n = DaysFromCivil(y, m, d);
        std::int64_t cy;
        int cm, cd;
        CivilFromDays(n, cy, cm, cd);
        EXPECT_TRUE(cy == y && cm == m && cd == d) << y << "-" << m << "-" << d;
        EXPECT_EQ(DaysFromCivil(y, m, d) + 1,
                  d == DaysInMonth(y, m) ? DaysFromCivil(y + (m == 12), m % 12 + 1, 1)
                                         : DaysFromCivil(y, m, d + 1));
      }
    }
  }
  // 2^31 years are 784,352,000,000 days and some: 365.2425 days a year.
  EXPECT_EQ(DaysFromCivil(INT_MAX, 1, 1) - DaysFromCivil(INT_MAX - 400, 1, 1), 146097);
}

// The inline 32-bit paths (1970 to 2105) against the general arithmetic, on every
// day of their range and at both ends of a day.
TEST(Civil, ThirtyTwoBitPathsMatchTheGeneralOnEveryDay) {
  using kalder::civil::detail::FieldsFromSecondsWide;
  using kalder::civil::detail::SecondsFromFieldsWide;
  for (std::int64_t t = 0; t <= std::int64_t{UINT32_MAX}; t += 86400) {
    for (std::int64_t s : {t, std::min<std::int64_t>(t + 86399, UINT32_MAX)}) {
      const Fields f = FieldsFromSeconds(s);
      const Fields w = FieldsFromSecondsWide(s);
      ASSERT_TRUE(f.year == w.year && f.month == w.month && f.day == w.day && f.hour == w.hour &&
                  f.minute == w.minute && f.second == w.second)
          << s << ": " << f.year << "-" << f.month << "-" << f.day << " vs " << w.year << "-"
          << w.month << "-" << w.day;
    }
  }
  for (std::int64_t y = 1970; y <= 2105; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d : {-1, 0, 1, 28, 31, 32}) {
        ASSERT_EQ(SecondsFromFields(y, m, d, 23, 59, 60), SecondsFromFieldsWide(y, m, d, 23, 59, 60))
            << y << "-" << m << "-" << d;
      }
    }
  }
}

struct TmCase {
  int year;  // tm_year: years since 1900
  int mon;   // tm_mon: 0-11 in range
  int mday, hour, min, sec;
};

std::ostream& operator<<(std::ostream& os, const TmCase& c) {
  return os << "tm_year " << c.year << " tm_mon " << c.mon << " tm_mday " << c.mday << " "
            << c.hour << ":" << c.min << ":" << c.sec;
}

std::int64_t Ours(const TmCase& c) {
  return SecondsFromFields(std::int64_t{c.year} + 1900, std::int64_t{c.mon} + 1, c.mday, c.hour,
                           c.min, c.sec);
}

// Fields out of their ranges carry as timegm carries them, over the whole range
// of int fields.
TEST(Civil, CarriesAsTimegm) {
  const TmCase cases[] = {
      {116, 12, 1, 0, 0, 0},         // month 13 of 2016: January 2017
      {117, 0, 32, 0, 0, 0},         // 32 January: 1 February
      {116, 2, 0, 0, 0, 0},          // day 0 of March 2016: 29 February
      {100, 0, 0, 0, 0, 0},          // 31 December 1999
      {100, -1, 0, 0, 0, 0},         // 30 November 1999
      {117, 0, 1, -1, 0, 0},         // negative hours, minutes, seconds borrow
      {117, 0, 1, 0, -1, 0},
      {117, 0, 1, 0, 0, -1},
      {116, 11, 31, 23, 59, 60},     // second 60: the next minute
      {117, -13, 1, 25, 61, 61},
      {117, -24, -365, -48, -3600, -86400},
      {70, 0, 1, 0, 0, 0},
      {69, 11, 31, 23, 59, 59},      // before 1970
      {0, 0, 1, 0, 0, 0},            // 1900, not a leap year
      {0, 1, 29, 0, 0, 0},
      {-300, 1, 29, 0, 0, 0},        // 1600, a leap year
      {-1900, 0, 1, 0, 0, 0},        // year 0
      {-1901, 0, 1, 0, 0, 0},        // year -1
      {-11900, 5, 15, 12, 0, 0},
      {8100, 11, 31, 23, 59, 59},
      {200, 1, 29, 0, 0, 0},         // 2100: 1 March
      // The extremes of int fields.
      {INT_MAX - 1900, 11, 31, 23, 59, 59},
      {INT_MAX, 0, 1, 0, 0, 0},
      {INT_MAX, 11, 31, 23, 59, 59},
      {INT_MIN, 0, 1, 0, 0, 0},
      {INT_MIN, -1, 1, 0, 0, 0},
      {INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX - 200000000, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {116, INT_MAX, 1, 0, 0, 0},
      {116, INT_MIN, 1, 0, 0, 0},
      {116, 0, INT_MAX, 0, 0, 0},
      {116, 0, INT_MIN, 0, 0, 0},
      {116, 0, 1, INT_MAX, INT_MAX, INT_MAX},
      {116, 0, 1, INT_MIN, INT_MIN, INT_MIN},
  };
  int compared = 0;
  for (const TmCase& c : cases) {
    SCOPED_TRACE(c);
    std::tm tm{};
    tm.tm_year = c.year;
    tm.tm_mon = c.mon;
    tm.tm_mday = c.mday;
    tm.tm_hour = c.hour;
    tm.tm_min = c.min;
    tm.tm_sec = c.sec;
    errno = 0;
    const std::time_t want = timegm(&tm);
    const std::int64_t ours = Ours(c);
    if (want == -1 && errno == EOVERFLOW) {
      // timegm gives up where the carried year leaves tm_year; the arithmetic
      // does not. Its fields must carry back to the same count.
      const Fields f = FieldsFromSeconds(ours);
      EXPECT_EQ(SecondsFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second), ours);
      continue;
    }
    EXPECT_EQ(ours, want);
    // And timegm's normalised fields are what FieldsFromSeconds gives.
    const Fields f = FieldsFromSeconds(ours);
    EXPECT_EQ(f.year, std::int64_t{tm.tm_year} + 1900);
    EXPECT_EQ(f.month, tm.tm_mon + 1);
    EXPECT_EQ(f.day, tm.tm_mday);
    EXPECT_EQ(f.hour, tm.tm_hour);
    EXPECT_EQ(f.minute, tm.tm_min);
    EXPECT_EQ(f.second, tm.tm_sec);
    ++compared;
  }
  EXPECT_GE(compared, 30);  // the C library handled the table, bar the far carries
}

void ExpectLikeGmtime(std::int64_t t) {
  const std::time_t tt = t;
  std::tm tm{};
  ASSERT_NE(gmtime_r(&tt, &tm), nullptr) << t;
  const Fields f = FieldsFromSeconds(t);
  ASSERT_TRUE(f.year == std::int64_t{tm.tm_year} + 1900 && f.month == tm.tm_mon + 1 &&
              f.day == tm.tm_mday && f.hour == tm.tm_hour && f.minute == tm.tm_min &&
              f.second == tm.tm_sec)
      << t << ": " << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":"
      << f.minute << ":" << f.second;
  ASSERT_EQ(SecondsFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second), t);
  ASSERT_EQ(timegm(&tm), tt);
}

// Random instants from 1970 to 2100, and over some 600,000 years either side.
TEST(Civil, RandomInstantsAgreeWithGmtimeAndTimegm) {
  std::mt19937_64 rng(1980);
  std::uniform_int_distribution<std::int64_t> modern(0, 4102444800);
  std::uniform_int_distribution<std::int64_t> wide(-20000000000000, 20000000000000);
  for (int i = 0; i < 100000; ++i) {
    ExpectLikeGmtime(modern(rng));
    ExpectLikeGmtime(wide(rng));
  }
  for (std::int64_t t : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{86399},
                         std::int64_t{-86400}, std::int64_t{-86401}, std::int64_t{951782400},
                         std::int64_t{4107542399}}) {
    ExpectLikeGmtime(t);
  }
}

// Every int64 count has exact fields, including the two ends.
TEST(Civil, FieldsOfExtremeCounts) {
  const Fields lo = FieldsFromSeconds(INT64_MIN);
  EXPECT_EQ(lo.year, -292277022657);
  EXPECT_EQ(lo.month, 1);
  EXPECT_EQ(lo.day, 27);
  EXPECT_EQ(lo.hour, 8);
  EXPECT_EQ(lo.minute, 29);
  EXPECT_EQ(lo.second, 52);
  const Fields hi = FieldsFromSeconds(INT64_MAX);
  EXPECT_EQ(hi.year, 292277026596);
  EXPECT_EQ(hi.month, 12);
  EXPECT_EQ(hi.day, 4);
  EXPECT_EQ(hi.hour, 15);
  EXPECT_EQ(hi.minute, 30);
  EXPECT_EQ(hi.second, 7);
}

}  // namespace

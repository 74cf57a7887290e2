// CENTime to and from UTC calendar fields. The C library's timegm and gmtime_r
// serve as the reference here only.
#include <kalder/CENTime.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <ostream>
#include <random>

namespace {

constexpr double W = 604800.0;
constexpr double kEpoch = 315964800.0;

std::uint64_t Bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

struct Utc {
  int day, month, year, hour, minute;
  double second;
};

bool operator==(const Utc& a, const Utc& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year && a.hour == b.hour &&
         a.minute == b.minute && Bits(a.second) == Bits(b.second);
}

std::ostream& operator<<(std::ostream& os, const Utc& u) {
  os.precision(17);
  return os << u.year << "-" << u.month << "-" << u.day << " " << u.hour << ":" << u.minute
            << ":" << u.second;
}

Utc GetUtc(const CENTime& t) {
  Utc u{};
  t.GetTimeUTC(u.day, u.month, u.year, u.hour, u.minute, u.second);
  return u;
}

#ifndef _WIN32
// The C library's own calendar (glibc's timegm and gmtime_r) as a reference, on
// the systems that have it; the fixed tables of cases run everywhere.
std::int64_t Timegm(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

// The reading of UTC fields that sums epoch, weeks and seconds in double and
// truncates, then adds the fraction of the seconds again: right except where the
// double sum rounds up to the next whole second.
Utc SummedInDouble(const CENTime& t) {
  const double sum = kEpoch + W * t.m_nWeek + t.m_dSecOfWeek - t.m_nLeapSeconds;
  const std::time_t u = static_cast<std::time_t>(sum);
  std::tm tm{};
  gmtime_r(&u, &tm);
  return Utc{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
             std::fmod(t.m_dSecOfWeek, 1.0) + tm.tm_sec};
}
#endif

struct UtcCase {
  Utc utc;
  int leap;
  int wantWeek;
  double wantSec;
};

std::ostream& operator<<(std::ostream& os, const UtcCase& c) {
  return os << c.utc << " leap " << c.leap;
}

TEST(CENTimeUtc, SetAndGetKnownInstants) {
  const UtcCase cases[] = {
      {{6, 1, 1980, 0, 0, 0.0}, 0, 0, 0.0},
      {{1, 1, 2017, 0, 0, 0.0}, 18, 1930, 18.0},
      {{23, 3, 1994, 12, 35, 19.25}, 0, 741, 304519.25},
      {{5, 1, 1980, 23, 59, 59.5}, 0, -1, 604799.5},
      {{1, 1, 1970, 0, 0, 0.0}, 0, -523, 345600.0},
      {{31, 12, 1969, 23, 59, 59.0}, 0, -523, 345599.0},
      {{1, 1, 1900, 0, 0, 0.0}, 0, -4175, 86400.0},
      {{7, 4, 2019, 0, 0, 0.0}, 18, 2048, 18.0},
      {{31, 12, 2199, 23, 59, 59.75}, 37, 11478, 259236.75},
  };
  for (const UtcCase& c : cases) {
    SCOPED_TRACE(c);
    CENTime t(1, 1.0, 1);
    const Utc& u = c.utc;
    t.SetTimeUTC(u.day, u.month, u.year, u.hour, u.minute, u.second, c.leap);
    EXPECT_EQ(t.m_nLeapSeconds, c.leap);
    EXPECT_EQ(t.GetGPSTime(), c.wantWeek * W + c.wantSec);
    EXPECT_EQ(t.m_nWeek, c.wantWeek);
    EXPECT_EQ(t.m_dSecOfWeek, c.wantSec);
    EXPECT_EQ(GetUtc(t), u);
    EXPECT_EQ(t.m_nLeapSeconds, c.leap);  // reading changes nothing
  }
}

#ifndef _WIN32
// The whole second comes from the integer part of the seconds of week, not from
// a double sum that rounds up near the next second.
TEST(CENTimeUtc, NoSecondIsCountedTwice) {
  const CENTime nearWhole(2300, 0.9999999, 0);
  EXPECT_EQ(SummedInDouble(nearWhole).second, 1.0 + 0.9999999);  // the fault
  const Utc u = GetUtc(nearWhole);
  EXPECT_EQ(u.second, 0.9999999);
  EXPECT_EQ(u, (Utc{4, 2, 2024, 0, 0, 0.9999999}));

  CENTime tenths(2300, 0.0, 0);
  for (int i = 0; i < 10; ++i) tenths += 0.1;
  EXPECT_EQ(SummedInDouble(tenths).second, 1.0 + tenths.m_dSecOfWeek);
  EXPECT_EQ(GetUtc(tenths).second, 0.9999999999999999);
  EXPECT_EQ(GetUtc(tenths), (Utc{4, 2, 2024, 0, 0, 0.9999999999999999}));

  // With a leap offset of 1 the same seconds fall in second 59 of the minute
  // before, and 59 + 0.9999999999999999 rounds to 60.0: the field stays below 60.
  tenths.m_nLeapSeconds = 1;
  EXPECT_EQ(GetUtc(tenths), (Utc{3, 2, 2024, 23, 59, std::nextafter(60.0, 0.0)}));

  // Random values from 1970 to 2100 with leap offsets: identical to the double
  // sum wherever that sum truncates to the right whole second, and one second
  // earlier where it rounded up.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> weeks(-522, 6257);
  std::uniform_int_distribution<int> whole(0, 604799);
  std::uniform_int_distribution<int> leaps(-5, 40);
  std::uniform_real_distribution<double> frac(0.0, 1.0);
  int roundedUp = 0;
  for (int i = 0; i < 200000; ++i) {
    const double sec = (i % 4 == 0) ? whole(rng) + std::nextafter(1.0, 0.0) - 1e-9 * (i % 7)
                                    : whole(rng) + frac(rng);
    const CENTime t(weeks(rng), sec, leaps(rng));
    const std::int64_t exact = 315964800 + std::int64_t{604800} * t.m_nWeek +
                               static_cast<std::int64_t>(std::floor(t.m_dSecOfWeek)) -
                               t.m_nLeapSeconds;
    const double sum = kEpoch + W * t.m_nWeek + t.m_dSecOfWeek - t.m_nLeapSeconds;
    const Utc ours = GetUtc(t);
    const std::time_t u = exact;
    std::tm tm{};
    gmtime_r(&u, &tm);
    const Utc want{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                   std::fmod(t.m_dSecOfWeek, 1.0) + tm.tm_sec};
    ASSERT_EQ(ours, want) << t.m_nWeek << " " << t.m_dSecOfWeek;
    if (static_cast<std::int64_t>(sum) == exact) {
      ASSERT_EQ(ours, SummedInDouble(t)) << t.m_nWeek << " " << t.m_dSecOfWeek;
    } else {
      ASSERT_EQ(static_cast<std::int64_t>(sum), exact + 1);  // counted twice there
      ++roundedUp;
    }
  }
  EXPECT_GT(roundedUp, 0);
}
#endif

// Every day from 1900 to 2200 at a few times of day, with and without a leap
// offset: to GPS time and back gives the same fields.
TEST(CENTimeUtc, RoundTripEveryDayFrom1900To2200) {
  static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  struct TimeOfDay {
    int hour, minute;
    double second;
  };
  const TimeOfDay times[] = {{0, 0, 0.0}, {12, 34, 56.5}, {23, 59, 59.0}, {23, 59, 59.75}};
  double previous = -std::numeric_limits<double>::infinity();
  for (int year = 1900; year <= 2200; ++year) {
    const bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      const int days = kDaysIn[month - 1] + (month == 2 && leapYear);
      for (int day = 1; day <= days; ++day) {
        for (const TimeOfDay& tod : times) {
          for (int leap : {0, 18}) {
            CENTime t(0, 0.0, 0);
            t.SetTimeUTC(day, month, year, tod.hour, tod.minute, tod.second, leap);
            const Utc want{day, month, year, tod.hour, tod.minute, tod.second};
            ASSERT_EQ(GetUtc(t), want);
            ASSERT_EQ(t.m_nLeapSeconds, leap);
            if (leap == 0) {
              ASSERT_GT(t.GetGPSTime(), previous) << want;
              previous = t.GetGPSTime();
            }
          }
        }
      }
    }
  }
}

#ifndef _WIN32
// Fields out of their ranges carry as timegm carries them.
TEST(CENTimeUtc, OutOfRangeFieldsCarryAsTimegm) {
  const Utc cases[] = {
      {1, 13, 2016, 0, 0, 0.0},    // January 2017
      {32, 1, 2017, 0, 0, 0.0},    // 1 February
      {0, 3, 2016, 0, 0, 0.0},     // 29 February
      {0, 1, 2000, 0, 0, 0.0},     // 31 December 1999
      {0, 0, 2000, 0, 0, 0.0},     // 30 November 1999: an empty NMEA date
      {1, 1, 2017, -1, 0, 0.0},    // 23:00 the day before
      {1, 1, 2017, 0, -1, 0.0},
      {1, 1, 2017, 0, 0, -1.0},
      {31, 12, 2016, 23, 59, 60.0},  // second 60 is the next minute
      {1, -11, 2017, 25, 61, 61.5},
      {366, 1, 1969, 0, 0, 0.0},
      {-400, 1, 1970, 0, 0, 0.0},
      {1, 1, 1600, 0, 0, 0.0},
      {1, 1, 1, 0, 0, 0.0},
      {29, 2, 2100, 0, 0, 0.0},  // no leap day in 2100: 1 March
  };
  for (const Utc& u : cases) {
    SCOPED_TRACE(u);
    CENTime t(0, 0.0, 0);
    t.SetTimeUTC(u.day, u.month, u.year, u.hour, u.minute, u.second, 18);
    const double whole = std::trunc(u.second);
    const double want =
        static_cast<double>(Timegm(u.year, u.month, u.day, u.hour, u.minute,
                                   static_cast<int>(whole))) -
        kEpoch + std::fmod(u.second, 1.0) + 18.0;
    EXPECT_EQ(Bits(t.GetGPSTime()), Bits(want));
    EXPECT_GE(t.m_dSecOfWeek, 0.0);
    EXPECT_LT(t.m_dSecOfWeek, W);
  }
}
#endif

// The whole seconds are taken in 64 bits, so a second count beyond int carries
// like any other; NaN, infinities and counts beyond every int week have their
// documented results.
TEST(CENTimeUtc, ExtremeFieldsHaveDefinedResults) {
  CENTime t(0, 0.0, 0);
  t.SetTimeUTC(1, 1, 2000, 0, 0, 1e10, 0);
  const double y2000 = 946684800.0;  // 2000-01-01 00:00:00 UTC in Unix seconds
  EXPECT_EQ(t.GetGPSTime(), y2000 - kEpoch + 1e10);
  t.SetTimeUTC(1, 1, 2000, 0, 0, -1e10 - 0.5, 3);
  EXPECT_EQ(t.GetGPSTime(),
            y2000 - kEpoch - 1e10 - 0.5 + 3.0);

  struct Extreme {
    Utc utc;
    int wantWeek;
  };
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const Extreme cases[] = {
      {{1, 1, 2000, 0, 0, nan}, 0},
      {{1, 1, 2000, 0, 0, inf}, INT_MAX},
      {{1, 1, 2000, 0, 0, -inf}, INT_MIN},
      {{1, 1, 2000, 0, 0, 1e300}, INT_MAX},
      {{1, 1, 2000, 0, 0, -1e300}, INT_MIN},
      {{1, 1, INT_MAX, 0, 0, 0.0}, INT_MAX},
      {{1, 1, INT_MIN, 0, 0, 0.0}, INT_MIN},
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 2147483647.0}, INT_MAX},
      {{INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, -2147483648.0}, INT_MIN},
  };
  for (const Extreme& c : cases) {
    SCOPED_TRACE(c.utc);
    const Utc& u = c.utc;
    CENTime e(5, 5.0, 5);
    e.SetTimeUTC(u.day, u.month, u.year, u.hour, u.minute, u.second, 9);
    EXPECT_EQ(e.m_nWeek, c.wantWeek);
    EXPECT_EQ(e.m_dSecOfWeek, 0.0);
    EXPECT_EQ(e.m_nLeapSeconds, 9);
  }

  // Far years within int weeks are exact: year 10 million.
  CENTime far(0, 0.0, 0);
  far.SetTimeUTC(1, 1, 10000000, 0, 0, 0.0, 0);
  EXPECT_EQ(GetUtc(far), (Utc{1, 1, 10000000, 0, 0, 0.0}));
  far.SetTimeUTC(1, 1, -10000000, 0, 0, 0.0, 0);
  EXPECT_EQ(GetUtc(far), (Utc{1, 1, -10000000, 0, 0, 0.0}));
}

// Reading the fields of any value, including the ends of the week range and
// fields a host wrote outside the range.
TEST(CENTimeUtc, GetTimeUtcOfAnyValue) {
  struct ReadCase {
    int week;
    double sec;
    int leap;
    Utc want;
  };
  const ReadCase cases[] = {
      {0, 0.0, 0, {6, 1, 1980, 0, 0, 0.0}},
      {0, 0.0, 1, {5, 1, 1980, 23, 59, 59.0}},  // the offset crosses midnight
      {1930, 17.5, 18, {31, 12, 2016, 23, 59, 59.5}},
      {-523, 345600.0, 0, {1, 1, 1970, 0, 0, 0.0}},
      {-10000, 0.25, 0, {11, 5, 1788, 0, 0, 0.25}},
      // Written by a host outside the range: read as the same instant.
      {100, -0.25, 0, {5, 12, 1981, 23, 59, 59.75}},
      {100, W + 1.5, 0, {13, 12, 1981, 0, 0, 1.5}},
      {100, -1e-300, 0, {6, 12, 1981, 0, 0, 0.0}},
      {100, std::nan(""), 0, {6, 1, 1980, 0, 0, 0.0}},
      // The ends of the week range, about 41 million years either way.
      {INT_MAX, 604799.5, INT_MIN, {3, 10, 41159321, 3, 14, 7.5}},
      {INT_MIN, 0.0, INT_MAX, {9, 4, -41155362, 20, 45, 53.0}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.week << " " << c.sec << " " << c.leap);
    CENTime t(0, 0.0, 0);
    t.m_nWeek = c.week;
    t.m_dSecOfWeek = c.sec;
    t.m_nLeapSeconds = c.leap;
    EXPECT_EQ(GetUtc(t), c.want);
    EXPECT_EQ(t.m_nWeek, c.week);  // not changed
    EXPECT_EQ(Bits(t.m_dSecOfWeek), Bits(c.sec));
  }
}

#ifndef _WIN32
// The civil arithmetic against the C library over random instants.
TEST(CENTimeUtc, RandomInstantsAgreeWithGmtime) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::int64_t> secs(0, 4102444800);  // 1970 to 2100
  std::uniform_int_distribution<int> leaps(0, 37);
  for (int i = 0; i < 100000; ++i) {
    const std::time_t u = secs(rng);
    const int leap = leaps(rng);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&u, &tm), nullptr);
    CENTime t(0, 0.0, 0);
    t.SetTimeUTC(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                 tm.tm_sec, leap);
    ASSERT_EQ(t.GetGPSTime(), static_cast<double>(u) - kEpoch + leap) << u;
    const Utc want{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                   static_cast<double>(tm.tm_sec)};
    ASSERT_EQ(GetUtc(t), want) << u;
  }
}
#endif

}  // namespace

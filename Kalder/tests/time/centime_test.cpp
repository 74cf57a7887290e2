// CENTime as a GPS week and seconds: layout, setters, normalisation, shifts.
#include <kalder/CENTime.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <type_traits>

#include "support/library_symbol.h"

namespace {

constexpr double W = 604800.0;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

std::uint64_t Bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// The week-by-week carry: the reference the library's one-step normalisation
// must reproduce bit for bit (64-bit week, so the reference itself cannot
// overflow).
void CarryWeekByWeek(std::int64_t& week, double& sec) {
  while (sec >= W) {
    sec -= W;
    ++week;
  }
  while (sec < 0.0) {
    sec += W;
    --week;
  }
}

// Hosts are compiled against this layout: vtable pointer, then week, seconds and
// leap offset in declaration order. Each data model has its own offsets: 64-bit
// (x86-64 System V and Windows alike), and 32-bit Windows, where a 4-byte table
// pointer and week are followed by the double at 8, as MSVC and mingw-w64 align
// a double in a class.
struct Layout {
  std::size_t week, secOfWeek, leapSeconds, size, align;
};
constexpr Layout kLayout = sizeof(void*) == 8 ? Layout{8, 16, 24, 32, 8} : Layout{4, 8, 16, 24, 8};

// offsetof on a class with a vtable is conditionally supported; GCC and clang
// give the Itanium layout and only warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CENTime, m_nWeek) == kLayout.week);
static_assert(offsetof(CENTime, m_dSecOfWeek) == kLayout.secOfWeek);
static_assert(offsetof(CENTime, m_nLeapSeconds) == kLayout.leapSeconds);
#pragma GCC diagnostic pop
static_assert(sizeof(CENTime) == kLayout.size);

std::ptrdiff_t OffsetOf(const CENTime& t, const void* field) {
  return static_cast<const char*>(field) - reinterpret_cast<const char*>(&t);
}

TEST(CENTimeLayout, MatchesTheBinaryInterface) {
  static_assert(std::is_polymorphic_v<CENTime>);
  static_assert(std::has_virtual_destructor_v<CENTime>);
  static_assert(std::is_same_v<decltype(CENTime::m_nWeek), int>);
  static_assert(std::is_same_v<decltype(CENTime::m_dSecOfWeek), double>);
  static_assert(std::is_same_v<decltype(CENTime::m_nLeapSeconds), int>);
  static_assert(sizeof(int) == 4 && sizeof(double) == 8);
  EXPECT_EQ(sizeof(CENTime), kLayout.size);
  EXPECT_EQ(alignof(CENTime), kLayout.align);
  const CENTime t(0, 0.0, 0);
  EXPECT_EQ(OffsetOf(t, &t.m_nWeek), static_cast<std::ptrdiff_t>(kLayout.week));
  EXPECT_EQ(OffsetOf(t, &t.m_dSecOfWeek), static_cast<std::ptrdiff_t>(kLayout.secOfWeek));
  EXPECT_EQ(OffsetOf(t, &t.m_nLeapSeconds), static_cast<std::ptrdiff_t>(kLayout.leapSeconds));
  EXPECT_EQ(CENTime::SECONDS_PER_WEEK, 604800.0);
  EXPECT_EQ(CENTime::GPS_EPOCH_UNIX, 315964800.0);
}

// Virtual slot order, as a host's compiler lays out its calls: in the Itanium
// ABI the destructor takes two slots (complete, deleting), then operator=.
TEST(CENTimeLayout, VirtualSlotsAreDestructorThenAssignment) {
  const CENTime t(1, 2.0, 3);
  const void* vptr = nullptr;
  std::memcpy(&vptr, static_cast<const void*>(&t), sizeof vptr);  // the vtable pointer itself
  const void* slots[3];
  std::memcpy(slots, vptr, sizeof slots);
  EXPECT_EQ(slots[0], kalder_test::LibrarySymbol("_ZN7CENTimeD1Ev"));
  EXPECT_EQ(slots[1], kalder_test::LibrarySymbol("_ZN7CENTimeD0Ev"));
  EXPECT_EQ(slots[2], kalder_test::LibrarySymbol("_ZN7CENTimeaSERKS_"));
  EXPECT_NE(slots[2], nullptr);
}

struct WeekCase {
  int week;
  double sec;
  int leap;
  int wantWeek;
  double wantSec;
};

std::ostream& operator<<(std::ostream& os, const WeekCase& c) {
  return os << "SetTime(" << c.week << ", " << c.sec << ", " << c.leap << ")";
}

TEST(CENTimeSetTime, WeekAndSecondsAreNormalised) {
  const WeekCase cases[] = {
      {0, 0.0, 0, 0, 0.0},
      {10, 604800.0, 0, 11, 0.0},
      {10, -0.5, 0, 9, 604799.5},
      {10, 604799.5, 7, 10, 604799.5},
      {10, 3 * W + 0.25, 0, 13, 0.25},
      {10, -3 * W - 0.25, 0, 6, 604799.75},
      {-5, 0.125, 0, -5, 0.125},
      {0, -1.0, 18, -1, 604799.0},
      {2000, 1e9, 0, 2000 + 1653, 1e9 - 1653 * W},
      // The largest carries that still fit, from one end of int to the other.
      {INT_MIN, 4294967295.0 * W + 0.5, 0, INT_MAX, 0.5},
      {INT_MAX, -4294967295.0 * W, 0, INT_MIN, 0.0},
  };
  for (const WeekCase& c : cases) {
    SCOPED_TRACE(c);
    const CENTime t(c.week, c.sec, c.leap);
    EXPECT_EQ(t.m_nWeek, c.wantWeek);
    EXPECT_EQ(Bits(t.m_dSecOfWeek), Bits(c.wantSec)) << t.m_dSecOfWeek;
    EXPECT_EQ(t.m_nLeapSeconds, c.leap);
    CENTime u(99, 1.0, 99);
    u.SetTime(c.week, c.sec, c.leap);
    EXPECT_EQ(u.m_nWeek, c.wantWeek);
    EXPECT_EQ(Bits(u.m_dSecOfWeek), Bits(c.wantSec));
    EXPECT_EQ(u.m_nLeapSeconds, c.leap);
  }
}

// Values no int week can hold, and NaN: stored as documented, in no time.
TEST(CENTimeSetTime, OutOfRangeAndNonFiniteSecondsSaturate) {
  const WeekCase cases[] = {
      {5, kNaN, 3, 0, 0.0},
      {5, kInf, 3, INT_MAX, 0.0},
      {5, -kInf, 3, INT_MIN, 0.0},
      {0, 1e300, 0, INT_MAX, 0.0},
      {0, -1e300, 0, INT_MIN, 0.0},
      {0, std::numeric_limits<double>::max(), 0, INT_MAX, 0.0},
      {INT_MAX, 604800.0, 0, INT_MAX, 0.0},
      {INT_MAX, 604799.5, 0, INT_MAX, 604799.5},
      {INT_MIN, -0.5, 0, INT_MIN, 0.0},
      {INT_MIN, 0.0, 0, INT_MIN, 0.0},
      {INT_MIN, 4294967296.0 * W, 0, INT_MAX, 0.0},
      {INT_MAX, -4294967296.0 * W, 0, INT_MIN, 0.0},
  };
  for (const WeekCase& c : cases) {
    SCOPED_TRACE(c);
    const CENTime t(c.week, c.sec, c.leap);
    EXPECT_EQ(t.m_nWeek, c.wantWeek);
    EXPECT_EQ(Bits(t.m_dSecOfWeek), Bits(c.wantSec)) << t.m_dSecOfWeek;
    EXPECT_EQ(t.m_nLeapSeconds, c.leap);
  }
}

// The one-step normalisation against the week-by-week carry, over fractions,
// negative values, exact multiples of a week and their neighbours.
TEST(CENTimeSetTime, NormalisationHasTheBitsOfTheWeekByWeekCarry) {
  std::mt19937_64 rng(20261223);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> weeks(-3000, 3000);
  std::uniform_int_distribution<int> scale(-12, 9);
  auto check = [](int week, double sec) {
    std::int64_t wantWeek = week;
    double wantSec = sec;
    CarryWeekByWeek(wantWeek, wantSec);
    if (wantSec == W) {  // see TinyNegativeSecondsCarryIntoTheSameWeek
      ++wantWeek;
      wantSec = 0.0;
    }
    const CENTime t(week, sec, 0);
    ASSERT_EQ(t.m_nWeek, wantWeek) << week << ", " << sec;
    ASSERT_EQ(Bits(t.m_dSecOfWeek), Bits(wantSec))
        << week << ", " << sec << ": " << t.m_dSecOfWeek << " vs " << wantSec;
  };
  for (int i = 0; i < 200000; ++i) {
    // Magnitudes from 1e-12 to 1e9 seconds (1650 weeks) of either sign.
    const double sec = unit(rng) * std::pow(10.0, scale(rng));
    check(weeks(rng), sec);
  }
  for (int k = -2000; k <= 2000; ++k) {
    const double m = k * W;
    for (double sec : {m, std::nextafter(m, -kInf), std::nextafter(m, kInf), m + 0.5,
                       m - 0.5, m + 0.1, m - 0.1, m + 604799.9999999999}) {
      check(1000, sec);
    }
  }
  // A few far ones: millions of loop iterations for the reference.
  for (double sec : {1.23456789e12, -9.87654321e11, 1e12 + 0.3, -1e12 - 0.7}) {
    check(0, sec);
  }
}

// Where carrying week by week ends outside the range: 604800.0 - 2^-40 rounds
// to 604800.0. The value is carried on to the next week, the same instant.
TEST(CENTimeSetTime, TinyNegativeSecondsCarryIntoTheSameWeek) {
  for (double sec : {-0x1p-40, -0x1p-34, -1e-300, -std::numeric_limits<double>::denorm_min()}) {
    SCOPED_TRACE(sec);
    std::int64_t loopWeek = 10;
    double loopSec = sec;
    CarryWeekByWeek(loopWeek, loopSec);
    EXPECT_EQ(loopWeek, 9);
    EXPECT_EQ(loopSec, W);  // the loop's own result breaks the range
    const CENTime t(10, sec, 0);
    EXPECT_EQ(t.m_nWeek, 10);
    EXPECT_EQ(Bits(t.m_dSecOfWeek), Bits(0.0));
  }
  // Just beyond the rounding: the previous week, the largest seconds below W.
  const CENTime t(10, -0x1p-33, 0);
  EXPECT_EQ(t.m_nWeek, 9);
  EXPECT_EQ(t.m_dSecOfWeek, std::nextafter(W, 0.0));
  // -0.0 is in range and kept as it is.
  const CENTime z(10, -0.0, 0);
  EXPECT_EQ(z.m_nWeek, 10);
  EXPECT_TRUE(std::signbit(z.m_dSecOfWeek));
}

// A large offset ends at once, with the exact week and remainder.
TEST(CENTimeSetTime, FarOffsetsAreExact) {
  const std::int64_t secs = 1000000000000000;  // 1e15 s, 1653439153 weeks
  const CENTime t(-1000, static_cast<double>(secs), 0);
  EXPECT_EQ(t.m_nWeek, -1000 + secs / 604800);
  EXPECT_EQ(t.m_dSecOfWeek, static_cast<double>(secs % 604800));
}

struct GpsCase {
  double gps;
  int leap;
  int wantWeek;
  double wantSec;
};

std::ostream& operator<<(std::ostream& os, const GpsCase& c) {
  return os << "SetTime(" << c.gps << ", " << c.leap << ")";
}

TEST(CENTimeSetTime, FromContinuousGpsSeconds) {
  const GpsCase cases[] = {
      {0.0, 0, 0, 0.0},
      {-1.0, 0, -1, 604799.0},
      {1209600.5, 3, 2, 0.5},
      {-1209600.5, 3, -3, 604799.5},
      {1930 * W + 18.0, 18, 1930, 18.0},
      {-0.0, 0, 0, -0.0},
      // The edges of int weeks, and a quotient that rounds up to 2^31.
      {2147483647.0 * W + 604799.5, 0, INT_MAX, 604799.5},
      {std::nextafter(2147483648.0 * W, 0.0), 0, INT_MAX, 604799.75},
      {2147483648.0 * W, 0, INT_MAX, 0.0},
      {-2147483648.0 * W, 0, INT_MIN, 0.0},
      {-2147483648.0 * W - 0.5, 0, INT_MIN, 0.0},
      {kNaN, 5, 0, 0.0},
      {kInf, 5, INT_MAX, 0.0},
      {-kInf, 5, INT_MIN, 0.0},
      {1e300, 5, INT_MAX, 0.0},
      {-1e300, 5, INT_MIN, 0.0},
  };
  for (const GpsCase& c : cases) {
    SCOPED_TRACE(c);
    CENTime t(7, 7.0, 7);
    t.SetTime(c.gps, c.leap);
    EXPECT_EQ(t.m_nWeek, c.wantWeek);
    EXPECT_EQ(Bits(t.m_dSecOfWeek), Bits(c.wantSec)) << t.m_dSecOfWeek;
    EXPECT_EQ(t.m_nLeapSeconds, c.leap);
    if (std::isfinite(c.gps) && std::fabs(c.gps) < 1e15) {
      EXPECT_EQ(t.GetGPSTime(), c.gps);
    }
  }
}

TEST(CENTimeSetTime, FromTheSystemClock) {
  const CENTime t;
  EXPECT_EQ(t.m_nLeapSeconds, 0);
  EXPECT_EQ(t.m_dSecOfWeek, std::floor(t.m_dSecOfWeek));
  EXPECT_GE(t.m_dSecOfWeek, 0.0);
  EXPECT_LT(t.m_dSecOfWeek, W);
  // After 2025-01-01 (week 2347) and before 2100.
  EXPECT_GE(t.m_nWeek, 2347);
  EXPECT_LT(t.m_nWeek, 6260);
  CENTime u(1, 2.0, 18);
  u.SetTime();
  EXPECT_EQ(u.m_nLeapSeconds, 0);
  EXPECT_GE(u.GetGPSTime(), t.GetGPSTime());
  EXPECT_LE(u.GetGPSTime(), t.GetGPSTime() + 60.0);
}

TEST(CENTimeShift, AddAndSubtractCarryWeeks) {
  CENTime t(10, 604799.0, 4);
  EXPECT_EQ(&(t += 1.5), &t);
  EXPECT_EQ(t.m_nWeek, 11);
  EXPECT_EQ(t.m_dSecOfWeek, 0.5);
  EXPECT_EQ(&(t -= 1209600.0), &t);
  EXPECT_EQ(t.m_nWeek, 9);
  EXPECT_EQ(t.m_dSecOfWeek, 0.5);
  EXPECT_EQ(t.m_nLeapSeconds, 4);
  t -= 1.0;
  EXPECT_EQ(t.m_nWeek, 8);
  EXPECT_EQ(t.m_dSecOfWeek, 604799.5);

  // Adding 0.1 ten times stays in the week, short of 1.0 by one rounding.
  CENTime s(2300, 0.0, 0);
  for (int i = 0; i < 10; ++i) s += 0.1;
  EXPECT_EQ(s.m_nWeek, 2300);
  EXPECT_EQ(s.m_dSecOfWeek, 0.9999999999999999);

  // The ends of the week range saturate; NaN stores the epoch.
  CENTime hi(INT_MAX, 604799.0, 0);
  hi += 1.0;
  EXPECT_EQ(hi.m_nWeek, INT_MAX);
  EXPECT_EQ(hi.m_dSecOfWeek, 0.0);
  CENTime lo(INT_MIN, 0.0, 0);
  lo -= 0.001;
  EXPECT_EQ(lo.m_nWeek, INT_MIN);
  EXPECT_EQ(lo.m_dSecOfWeek, 0.0);
  CENTime n(100, 5.0, 2);
  n += std::nan("");
  EXPECT_EQ(n.m_nWeek, 0);
  EXPECT_EQ(n.m_dSecOfWeek, 0.0);
  EXPECT_EQ(n.m_nLeapSeconds, 2);
  n -= kInf;
  EXPECT_EQ(n.m_nWeek, INT_MIN);
}

TEST(CENTimeCopy, CopyKeepsFieldsAssignmentNormalises) {
  CENTime raw(0, 0.0, 0);
  raw.m_nWeek = 3;
  raw.m_dSecOfWeek = -2.5;  // written by a host, outside the range
  raw.m_nLeapSeconds = 18;
  const CENTime copy(raw);
  EXPECT_EQ(copy.m_nWeek, 3);
  EXPECT_EQ(copy.m_dSecOfWeek, -2.5);
  EXPECT_EQ(copy.m_nLeapSeconds, 18);

  CENTime assigned(100, 100.0, 0);
  EXPECT_EQ(&(assigned = raw), &assigned);
  EXPECT_EQ(assigned.m_nWeek, 2);
  EXPECT_EQ(assigned.m_dSecOfWeek, 604797.5);
  EXPECT_EQ(assigned.m_nLeapSeconds, 18);

  CENTime self(4, 1.0, 2);
  self.m_dSecOfWeek = 604801.0;
  const CENTime& same = self;
  self = same;
  EXPECT_EQ(self.m_nWeek, 5);
  EXPECT_EQ(self.m_dSecOfWeek, 1.0);
  EXPECT_EQ(self.m_nLeapSeconds, 2);
}

TEST(CENTimeGpsTime, IsWeeksTimesSecondsPlusSeconds) {
  EXPECT_EQ(CENTime(0, 0.0, 0).GetGPSTime(), 0.0);
  EXPECT_EQ(CENTime(2, 0.5, 3).GetGPSTime(), 1209600.5);
  EXPECT_EQ(CENTime(-1, 604799.0, 0).GetGPSTime(), -1.0);
  // The leap offset never enters it.
  EXPECT_EQ(CENTime(1930, 18.0, 18).GetGPSTime(), 1930 * W + 18.0);
  EXPECT_EQ(CENTime(INT_MAX, 0.0, 0).GetGPSTime(), 2147483647.0 * W);
}

}  // namespace

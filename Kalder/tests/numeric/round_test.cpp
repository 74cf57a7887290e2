// Decimal rounding, halves away from zero.
#include <kalder/Kalder.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "bits.h"

namespace {

using kalder_test::SameDouble;
using kalder_test::Show;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Row {
  double value;
  int decimals;
  double want;
};

void CheckRows(const Row* rows, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    EXPECT_TRUE(SameDouble(Rnd(r.value, r.decimals), r.want)) << "Rnd(" << Show(r.value) << ", " << r.decimals << ")";
  }
}

TEST(Rnd, HalvesAwayFromZero) {
  const Row rows[] = {
      {2.345, 2, 2.35},  // 2.345 * 100 rounds to 234.5 in double
      {1.005, 2, 1.0},   // 1.005 is stored just below itself
      {0.5, 0, 1.0},
      {1.5, 0, 2.0},
      {2.5, 0, 3.0},  // away from zero, not to even
      {-2.5, 0, -3.0},
      {-0.4, 0, -0.0},
      {-0.0, 0, 0.0},  // -0.0 counts as positive
      {0.0, 5, 0.0},
      {123.456, 1, 123.5},
      {-123.456, 1, -123.5},
      {1.23456789012, 9, 1.23456789},
      {9.9999999995, 9, 10.0},
      {0.0000000005, 9, 0.000000001},
      {-0.00000000049, 9, -0.0},
      {3.14159, 4, 3.1416},
  };
  CheckRows(rows, std::size(rows));
}

TEST(Rnd, RoundsTheScaledDoubleCorrectly) {
  const Row rows[] = {
      // Just below one half: adding 0.5 would round the sum up to 1.0.
      {0.49999999999999994, 0, 0.0},
      {-0.49999999999999994, 0, -0.0},
      // From 2^52 up the scaled value is whole: adding 0.5 would round to even.
      {4503599627370497.0, 0, 4503599627370497.0},
      {-4503599627370497.0, 0, -4503599627370497.0},
      {4503599627370496.5 / 1.0, 0, 4503599627370496.0},  // exactly 2^52
      {4503599627370495.5, 0, 4503599627370496.0},        // a real half below 2^52
      {450359962737.0497, 4, 450359962737.0497},          // whole at the 10^4 scale
      {1e300, 9, 1e300},
      {std::numeric_limits<double>::max(), 0, std::numeric_limits<double>::max()},
  };
  CheckRows(rows, std::size(rows));
}

// Away from the two mended regions the result is sign * floor(a * f + 0.5) / f,
// evaluated left to right; a random sweep over all ten factors.
TEST(Rnd, MatchesAddHalfAndTruncateElsewhere) {
  static const double kFactors[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  std::mt19937_64 gen(4);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 14);
  int compared = 0;
  for (int i = 0; i < 100000; ++i) {
    const double value = std::ldexp(mantissa(gen), exponent(gen) * 3);
    const int decimals = i % 10;
    const double factor = kFactors[decimals];
    volatile double a = std::fabs(value);
    a = a * factor;
    if (!(a >= 0.5 && a < 2251799813685248.0)) continue;  // [0.5, 2^51)
    a = a + 0.5;
    volatile double whole = std::floor(a);
    volatile double want = (value < 0.0 ? -1.0 : 1.0) * whole;
    want = want / factor;
    ++compared;
    EXPECT_TRUE(SameDouble(Rnd(value, decimals), want)) << "Rnd(" << Show(value) << ", " << decimals << ")";
  }
  EXPECT_GT(compared, 50000);
}

TEST(Rnd, DecimalsOutsideZeroToNine) {
  const Row rows[] = {
      // Negative decimals round to tens, hundreds, ...
      {1250.0, -2, 1300.0},
      {1249.0, -2, 1200.0},
      {-1255.0, -1, -1260.0},
      {-1254.9, -1, -1250.0},
      {49.0, -2, 0.0},
      {-49.0, -2, -0.0},
      {5e307, -308, 1e308},
      {4e307, -308, 0.0},
      {std::numeric_limits<double>::max(), -1, std::numeric_limits<double>::max()},  // whole at that scale
      {1.7e308, -308, kInf},  // 2e308 is beyond the doubles
      // A power of ten rounded at its own digit is itself: the factor is the
      // nearest double to 10^23 (not pow's neighbour of it), likewise 10^210.
      {1e23, -23, 1e23},
      {-1e210, -210, -1e210},
      // Beyond every double's magnitude: a signed zero.
      {1e300, -309, 0.0},
      {-std::numeric_limits<double>::max(), -400, -0.0},
      {-5.0, INT_MIN, -0.0},
      // Ten and more decimals.
      {0.123456789012345, 12, 0.123456789012},
      {-0.123456789012345, 12, -0.123456789012},
      {1.25e-20, 21, 1.3e-20},
      {0.1, 10, 0.1},
      {123.456, 20, 123.456},  // no room for rounding at that scale
      {4e-301, 300, 0.0},
      {-4e-301, 300, -0.0},
      {5e-324, 309, 5e-324},  // from 309 on, returned unchanged
      {3.0, 400, 3.0},
      {-3.0, INT_MAX, -3.0},
  };
  CheckRows(rows, std::size(rows));
}

TEST(Rnd, NaNAndInfinitiesPassThroughForAnyDecimals) {
  const int decimals[] = {INT_MIN, -400, -309, -308, -5, 0, 2, 9, 10, 308, 309, 400, INT_MAX};
  for (int d : decimals) {
    EXPECT_TRUE(std::isnan(Rnd(kNaN, d))) << d;
    EXPECT_TRUE(SameDouble(Rnd(kInf, d), kInf)) << d;
    EXPECT_TRUE(SameDouble(Rnd(-kInf, d), -kInf)) << d;
  }
}

}  // namespace

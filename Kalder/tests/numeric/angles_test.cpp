// Directions into a turn, differences into half a turn, mean across north.
#include <kalder/Kalder.h>

#include <cmath>
#include <limits>

#include "bits.h"

namespace {

using kalder_test::SameDouble;
using kalder_test::Show;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// x with n turns added (n > 0) or removed (n < 0), one rounded step per turn.
double Turned(double x, int n) {
  volatile double a = x;
  for (int i = 0; i < n; ++i) a = a + kTwoPi;
  for (int i = 0; i > n; --i) a = a - kTwoPi;
  return a;
}

double Controlled(double x) {
  ControlAngle(&x);
  return x;
}

double Folded(double x) {
  TestAngleDif(&x);
  return x;
}

TEST(ControlAngle, BringsDirectionsIntoOneTurn) {
  struct Row {
    double in;
    double want;
  };
  const Row rows[] = {
      {-1.0, 5.283185307179586},
      {0.0, 0.0},
      {1.0, 1.0},
      {kPi, kPi},
      {kTwoPi, 0.0},
      {-kTwoPi, 0.0},
      {6.283185307179585, 0.0},  // the double below 2pi is within 1e-15 of it
      {6.283185307179584, 6.283185307179584},
      {-1e-17, 0.0},  // adding 2pi rounds to 2pi itself
      {7.0, 7.0 - kTwoPi},
      // Within 20 turns: every turn taken off one subtraction at a time.
      {Turned(1.0, 19), Turned(Turned(1.0, 19), -19)},
      {Turned(1.0, -19), Turned(Turned(1.0, -19), 19)},
      {Turned(0.5, 20), Turned(Turned(0.5, 20), -20)},
      // Beyond 20 turns the angle stays outside after 20 steps.
      {200.0, 74.33629385640813},
      {-200.0, Turned(-200.0, 20)},
      {Turned(1.0, 25), Turned(Turned(1.0, 25), -20)},
      {1e300, 1e300},
      {kInf, kInf},
      {-kInf, -kInf},
      {kNaN, kNaN},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(SameDouble(Controlled(r.in), r.want)) << "ControlAngle(" << Show(r.in) << ")";
  }
  for (const Row& r : rows) {
    const double got = Controlled(r.in);
    const bool far = std::fabs(r.in) > 21 * kTwoPi || std::isnan(r.in);
    if (!far) {
      EXPECT_TRUE(got >= 0.0 && got < kTwoPi) << Show(r.in) << " -> " << Show(got);
    }
  }
  ControlAngle(nullptr);  // ignored
}

TEST(TestAngleDif, FoldsByOneTurnBeyondHalfATurn) {
  struct Row {
    double in;
    double want;
  };
  const Row rows[] = {
      {4.0, 4.0 - kTwoPi},
      {-4.0, -4.0 + kTwoPi},
      {kPi, kPi},  // +-pi are inside
      {-kPi, -kPi},
      {std::nextafter(kPi, 4.0), std::nextafter(kPi, 4.0) - kTwoPi},
      {std::nextafter(-kPi, -4.0), std::nextafter(-kPi, -4.0) + kTwoPi},
      {0.0, 0.0},
      {-0.5, -0.5},
      {10.0, 10.0 - kTwoPi},  // one turn only: still beyond pi
      {-10.0, -10.0 + kTwoPi},
      {kInf, kInf},
      {-kInf, -kInf},
      {kNaN, kNaN},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(SameDouble(Folded(r.in), r.want)) << "TestAngleDif(" << Show(r.in) << ")";
  }
  TestAngleDif(nullptr);  // ignored
}

TEST(AngleMean, AveragesAcrossNorth) {
  struct Row {
    const char* what;
    int count;
    double angles[4];
    double want;
  };
  const Row rows[] = {
      {"straddling north", 2, {0.1, kTwoPi - 0.1}, 0.0},
      {"plain", 2, {1.0, 2.0}, 1.5},
      // 3.0 lies below pi and moves a turn up as well.
      {"three, one in the middle", 3, {0.2, 3.0, 6.0}, 0.9722715642734707},
      {"low and middle do not wrap", 2, {0.2, 4.0}, (0.2 + 4.0) / 2},
      {"needs strictly beyond 3pi/2", 2, {0.2, 4.71238898038469}, (0.2 + 4.71238898038469) / 2},
      {"needs strictly below pi/2", 2, {1.5707963267948966, 6.0}, (1.5707963267948966 + 6.0) / 2},
      {"single, not brought into a turn", 1, {7.0}, 7.0},
      {"single negative", 1, {-1.0}, -1.0},
      {"negative mean gets a turn", 2, {-0.5, -0.3}, -0.4 + kTwoPi},
      {"mean beyond a turn loses one", 2, {7.0, 8.0}, 7.5 - kTwoPi},
      {"no angles", 0, {}, 0.0},
      {"negative count", -3, {1.0}, 0.0},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(SameDouble(dAngleMean(r.count, r.angles), r.want)) << r.what;
  }
}

TEST(AngleMean, BadInputsGiveDefinedResults) {
  EXPECT_TRUE(SameDouble(dAngleMean(5, nullptr), 0.0));
  EXPECT_TRUE(SameDouble(dAngleMean(0, nullptr), 0.0));
  const double with_nan[] = {0.1, kNaN, 6.0};
  EXPECT_TRUE(std::isnan(dAngleMean(3, with_nan)));
  const double with_inf[] = {0.1, kInf};
  EXPECT_TRUE(SameDouble(dAngleMean(2, with_inf), kInf));
  const double opposite_inf[] = {-kInf, kInf};
  EXPECT_TRUE(std::isnan(dAngleMean(2, opposite_inf)));
}

}  // namespace

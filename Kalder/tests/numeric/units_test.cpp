// Linear conversions: the exact values the units are defined by, and the last
// bits of the stated operation order. Expected bits are those of the stated
// expression evaluated in IEEE double one operation at a time (worked out
// independently of this build); in every such row the value differs from what
// a compiler folding the two constants into one factor would give, so a build
// that reorders or contracts the arithmetic fails here.
#include <kalder/Kalder.h>

#include <cmath>
#include <limits>

#include "bits.h"

namespace {

using kalder_test::SameDouble;

using Fn = double (*)(double);

struct Row {
  const char* name;
  Fn fn;
  double x;
  double want;
};

constexpr double kPi = 3.141592653589793;

TEST(UnitConversions, DefiningValuesAreExact) {
  const Row rows[] = {
      {"ConvMeterToFeet", ConvMeterToFeet, 1200.0, 3937.0},
      {"ConvFeetToMeter", ConvFeetToMeter, 3937.0, 1200.0},
      {"ConvMeterToIntFeet", ConvMeterToIntFeet, 0.3048, 1.0},
      {"ConvIntFeetToMeter", ConvIntFeetToMeter, 1.0, 0.3048},
      {"ConvRadToGon", ConvRadToGon, kPi, 200.0},
      {"ConvGonToRad", ConvGonToRad, 200.0, kPi},
      {"ConvRadToDeg", ConvRadToDeg, kPi, 180.0},
      {"ConvDegToRad", ConvDegToRad, 180.0, kPi},
      {"ConvRadToMil", ConvRadToMil, kPi, 3200.0},
      {"ConvMilToRad", ConvMilToRad, 3200.0, kPi},
      {"ConvPercToRad", ConvPercToRad, 100.0, 0.0},
      {"ConvPercToRad", ConvPercToRad, 0.0, 1.5707963267948966},
      {"ConvRadToPerc", ConvRadToPerc, 0.0, 100.0},
      {"ConvHPaToTorr", ConvHPaToTorr, 1013.25, 760.0},
      {"ConvTorrToHPa", ConvTorrToHPa, 760.0, 1013.25},
      {"ConvCelsToFahr", ConvCelsToFahr, 100.0, 212.0},
      {"ConvCelsToFahr", ConvCelsToFahr, -40.0, -40.0},
      {"ConvFahrToCels", ConvFahrToCels, 32.0, 0.0},
      {"ConvFahrToCels", ConvFahrToCels, 212.0, 100.0},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(SameDouble(r.fn(r.x), r.want)) << r.name << "(" << r.x << ")";
  }
}

TEST(UnitConversions, LastBitsFollowTheStatedOrder) {
  const Row rows[] = {
      // x * 3937 / 1200; x * (3937 / 1200) would give 0.32808333333333334
      {"ConvMeterToFeet", ConvMeterToFeet, 0.1, 0.3280833333333334},
      // x * 1200 / 3937; folded: 0.09144018288036575
      {"ConvFeetToMeter", ConvFeetToMeter, 0.3, 0.09144018288036576},
      // x / 0.3048; times the reciprocal: 0.9842519685039368
      {"ConvMeterToIntFeet", ConvMeterToIntFeet, 0.3, 0.9842519685039369},
      // x / 63.66...; times the reciprocal: 0.0015707963267948969
      {"ConvGonToRad", ConvGonToRad, 0.1, 0.0015707963267948967},
      // x / 57.29...; times the reciprocal: 1.7749998492782333
      {"ConvDegToRad", ConvDegToRad, 101.7, 1.774999849278233},
      // x * 76000 / 101325; folded: 0.2250185048112509
      {"ConvHPaToTorr", ConvHPaToTorr, 0.3, 0.22501850481125094},
      // x * 101325 / 76000; folded: 1.466546052631579
      {"ConvTorrToHPa", ConvTorrToHPa, 1.1, 1.4665460526315792},
      // x * 76000 / 101325 / 25.4; folded: 0.0029529987508038185
      {"ConvHPaToInHg", ConvHPaToInHg, 0.1, 0.002952998750803818},
      // x * 101325 * 25.4 / 76000; folded: 3.3863881578947375
      {"ConvInHgToHPa", ConvInHgToHPa, 0.1, 3.386388157894737},
      // x * 9 / 5 + 32; x * 1.8 + 32 gives 1855.94
      {"ConvCelsToFahr", ConvCelsToFahr, 1013.3, 1855.9399999999998},
      // (x - 32) * 5 / 9; (x - 32) * (5 / 9) gives -10.919444444444446
      {"ConvFahrToCels", ConvFahrToCels, 12.345, -10.919444444444444},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(SameDouble(r.fn(r.x), r.want)) << r.name << "(" << r.x << ")";
  }
}

// The same expressions written out here, one rounded step per statement, over a
// spread of magnitudes and signs. The cosine percentage has its own tables
// (cosine_percentage_test.cpp): no platform's cos or acos is an oracle.
TEST(UnitConversions, MatchStepwiseEvaluationOverASweep) {
  for (int i = -3000; i <= 3000; ++i) {
    volatile double x = i * 0.37 + i * i * 1e-3;
    volatile double t = 0.0;
    const auto check = [&](const char* name, double got, double want) {
      EXPECT_TRUE(SameDouble(got, want)) << name << "(" << kalder_test::Show(x) << ")";
    };
    t = x * 3937.0; t = t / 1200.0; check("ConvMeterToFeet", ConvMeterToFeet(x), t);
    t = x * 1200.0; t = t / 3937.0; check("ConvFeetToMeter", ConvFeetToMeter(x), t);
    t = x / 0.3048; check("ConvMeterToIntFeet", ConvMeterToIntFeet(x), t);
    t = x * 0.3048; check("ConvIntFeetToMeter", ConvIntFeetToMeter(x), t);
    t = x * 63.66197723675813; check("ConvRadToGon", ConvRadToGon(x), t);
    t = x / 63.66197723675813; check("ConvGonToRad", ConvGonToRad(x), t);
    t = x * 57.29577951308232; check("ConvRadToDeg", ConvRadToDeg(x), t);
    t = x / 57.29577951308232; check("ConvDegToRad", ConvDegToRad(x), t);
    t = x * 63.66197723675813; t = t * 16.0; check("ConvRadToMil", ConvRadToMil(x), t);
    t = x / 63.66197723675813; t = t / 16.0; check("ConvMilToRad", ConvMilToRad(x), t);
    t = x * 76000.0; t = t / 101325.0; check("ConvHPaToTorr", ConvHPaToTorr(x), t);
    t = x * 101325.0; t = t / 76000.0; check("ConvTorrToHPa", ConvTorrToHPa(x), t);
    t = x * 76000.0; t = t / 101325.0; t = t / 25.4; check("ConvHPaToInHg", ConvHPaToInHg(x), t);
    t = x * 101325.0; t = t * 25.4; t = t / 76000.0; check("ConvInHgToHPa", ConvInHgToHPa(x), t);
    t = x * 9.0; t = t / 5.0; t = t + 32.0; check("ConvCelsToFahr", ConvCelsToFahr(x), t);
    t = x - 32.0; t = t * 5.0; t = t / 9.0; check("ConvFahrToCels", ConvFahrToCels(x), t);
  }
}

TEST(UnitConversions, CosinePercentage) {
  // Through the cosine, not the slope: 50 % is 60 degrees, not 26.57.
  EXPECT_NEAR(ConvRadToDeg(ConvPercToRad(50.0)), 60.0, 1e-12);
  EXPECT_NEAR(ConvRadToPerc(ConvDegToRad(60.0)), 50.0, 1e-12);
  EXPECT_NEAR(ConvPercToRad(-100.0), kPi, 1e-15);
  EXPECT_TRUE(std::isnan(ConvPercToRad(100.5)));
  EXPECT_TRUE(std::isnan(ConvPercToRad(-101.0)));
}

TEST(UnitConversions, NaNAndInfinitiesPassThrough) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Fn linear[] = {ConvMeterToFeet, ConvFeetToMeter, ConvMeterToIntFeet, ConvIntFeetToMeter,
                       ConvRadToGon,    ConvGonToRad,    ConvRadToDeg,       ConvDegToRad,
                       ConvRadToMil,    ConvMilToRad,    ConvHPaToTorr,      ConvTorrToHPa,
                       ConvHPaToInHg,   ConvInHgToHPa,   ConvCelsToFahr,     ConvFahrToCels};
  for (Fn f : linear) {
    EXPECT_TRUE(std::isnan(f(nan)));
    EXPECT_TRUE(SameDouble(f(inf), inf));
    EXPECT_TRUE(SameDouble(f(-inf), -inf));
  }
  EXPECT_TRUE(std::isnan(ConvPercToRad(nan)));
  EXPECT_TRUE(std::isnan(ConvPercToRad(inf)));
  EXPECT_TRUE(std::isnan(ConvRadToPerc(nan)));
  EXPECT_TRUE(std::isnan(ConvRadToPerc(inf)));
  // Overflow of an intermediate step is the arithmetic's answer, not a trap.
  EXPECT_TRUE(SameDouble(ConvMeterToFeet(std::numeric_limits<double>::max()), inf));
}

}  // namespace

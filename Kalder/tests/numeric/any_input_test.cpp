// Every helper on arbitrary bit patterns (NaN payloads, infinities, subnormals,
// the largest magnitudes) and Rnd on arbitrary decimals: defined results only,
// which the sanitizer builds check, and the symmetries the helpers promise.
#include <kalder/Kalder.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "bits.h"

namespace {

using kalder_test::SameDouble;
using kalder_test::Show;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

double FromBits(std::uint64_t u) {
  double d = 0.0;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

TEST(NumericAnyInput, ArbitraryBitPatterns) {
  std::mt19937_64 gen(0x4b616c646572);
  std::uniform_int_distribution<int> any_int(INT_MIN, INT_MAX);
  std::uniform_int_distribution<int> near_decimals(-20, 20);
  using Fn = double (*)(double);
  const Fn unary[] = {ConvMeterToFeet, ConvFeetToMeter, ConvMeterToIntFeet, ConvIntFeetToMeter, ConvRadToGon,
                      ConvGonToRad,    ConvRadToDeg,    ConvDegToRad,       ConvRadToMil,       ConvMilToRad,
                      ConvPercToRad,   ConvRadToPerc,   ConvHPaToTorr,      ConvTorrToHPa,      ConvHPaToInHg,
                      ConvInHgToHPa,   ConvCelsToFahr,  ConvFahrToCels,     ConvRadToDMS,       ConvDMSToRad};
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    const double x = FromBits(gen());
    volatile double sink = 0.0;
    for (Fn f : unary) sink = f(x);
    (void)sink;

    // Packed DMS is odd in the angle: the sign sits outside all fields.
    if (x != 0.0 && !std::isnan(x)) {
      const bool odd = SameDouble(ConvDMSToRad(-x), -ConvDMSToRad(x)) &&
                       (ConvRadToDMS(x) == 0.0 || SameDouble(ConvRadToDMS(-x), -ConvRadToDMS(x)));
      if (!odd) {
        ++failures;
        ADD_FAILURE() << "DMS not odd at " << Show(x);
      }
    }

    double a = x;
    ControlAngle(&a);
    if (std::fabs(x) < 20 * kTwoPi && !(a >= 0.0 && a < kTwoPi)) {
      ++failures;
      ADD_FAILURE() << "ControlAngle(" << Show(x) << ") = " << Show(a);
    }
    double d = x;
    TestAngleDif(&d);
    if (std::fabs(x) < 3 * kPi && !(std::fabs(d) <= kPi)) {
      ++failures;
      ADD_FAILURE() << "TestAngleDif(" << Show(x) << ") = " << Show(d);
    }

    const double pair[2] = {x, FromBits(gen())};
    sink = dAngleMean(2, pair);

    // Rounding moves a value by at most half a unit of the last kept decimal.
    const int decimals = i % 2 == 0 ? any_int(gen) : near_decimals(gen);
    const double r = Rnd(x, decimals);
    if (std::isfinite(x) && std::isfinite(r) && std::abs(decimals) <= 20) {
      // 10^|decimals| is exact up to 10^22 by repeated multiplication; no pow(),
      // which differs between platforms.
      double ten_power = 1.0;
      for (int k = 0; k < std::abs(decimals); ++k) ten_power *= 10.0;
      const double half_unit = decimals < 0 ? 0.5 * ten_power : 0.5 / ten_power;
      const double slack = 4 * std::fabs(x) * 1e-16;
      if (!(std::fabs(r - x) <= half_unit + slack)) {
        ++failures;
        ADD_FAILURE() << "Rnd(" << Show(x) << ", " << decimals << ") = " << Show(r);
      }
    }
    if (std::isnan(x) != std::isnan(r)) {
      ++failures;
      ADD_FAILURE() << "Rnd(" << Show(x) << ", " << decimals << ") = " << Show(r);
    }
  }
}

}  // namespace

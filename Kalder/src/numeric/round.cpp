// Decimal rounding, halves away from zero.
#include <kalder/Kalder.h>

#include <cmath>

#include "numeric/constants.h"
#include "numeric/exact.h"
#include "numeric/powers_of_ten.h"

namespace {

using kalder::numeric::kPowersOfTen;
using kalder::numeric::kTwoPow52;
using kalder::numeric::RoundHalfAway;

// 10^n for n >= 0 as the nearest double (exact up to 10^22); +inf from 309 up.
double PowerOfTen(int n) noexcept {
  return n > 308 ? HUGE_VAL : kPowersOfTen[n];
}

}  // namespace

extern "C" {

double Rnd(double value, int decimals) KALDER_NOEXCEPT {
  const double sign = value < 0.0 ? -1.0 : 1.0;  // -0.0 counts as positive
  const double a = std::fabs(value);

  if (decimals < 0) {
    // To tens, hundreds, ...: scale down, round, scale back up.
    // Every finite value is below half of 10^309.
    if (decimals < -308) return std::isfinite(a) ? sign * 0.0 : value;
    const double factor = PowerOfTen(-decimals);
    const double scaled = a / factor;
    if (!(scaled < kTwoPow52)) return value;  // already whole at that scale; NaN, inf
    return sign * RoundHalfAway(scaled) * factor;
  }

  const double factor = PowerOfTen(decimals);
  if (std::isinf(factor)) return value;  // far below the finest digit a double holds
  const double scaled = a * factor;
  // From 2^52 up every double is a whole number: there is nothing to round, and
  // adding one half would round to even instead (2^52 + 1 would become + 2).
  // Also passes NaN and infinities through.
  if (!(scaled < kTwoPow52)) return value;
  // Rounded on the bits, not as floor(scaled + 0.5): just below one half that
  // sum rounds up to 1.0 (0.49999999999999994 must give 0). Everywhere else the
  // two agree. Not the library's round() either, which mingw-w64 gets wrong
  // at that very value.
  return sign * RoundHalfAway(scaled) / factor;
}

}  // extern "C"

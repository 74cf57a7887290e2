// Decimal rounding, halves away from zero.
#include <kalder/Kalder.h>

#include <cmath>
#include <cstdint>

#include "numeric/constants.h"

namespace {

using kalder::numeric::kTwoPow52;

constexpr std::int32_t kFactors[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

// 10^n for n >= 10 as a double; +inf from 309 up. Exact up to 10^22; beyond
// that the nearest the library's pow gives, which no practical value sees.
double PowerOfTen(int n) noexcept {
  return n > 308 ? HUGE_VAL : std::pow(10.0, n);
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
    return sign * std::round(scaled) * factor;
  }

  const double factor = decimals <= 9 ? static_cast<double>(kFactors[decimals]) : PowerOfTen(decimals);
  if (std::isinf(factor)) return value;  // far below the finest digit a double holds
  const double scaled = a * factor;
  // From 2^52 up every double is a whole number: there is nothing to round, and
  // adding one half would round to even instead (2^52 + 1 would become + 2).
  // Also passes NaN and infinities through.
  if (!(scaled < kTwoPow52)) return value;
  // round() is exact where floor(scaled + 0.5) is not: just below one half the
  // sum rounds up to 1.0 (0.49999999999999994 must give 0). Everywhere else the
  // two agree.
  return sign * std::round(scaled) / factor;
}

}  // extern "C"

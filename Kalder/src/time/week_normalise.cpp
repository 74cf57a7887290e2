// Week normalisation in constant time.
//
// Why one step gives the bits of the week-by-week loop: let K = floor(x / W)
// taken exactly, W = 604800 = 2^7 * 4725. While the week fits 32 bits, |x| <
// 2^32 * W < 2^52, so ulp(x) <= 0.5 divides every multiple of W. Each
// subtraction of the loop (x >= W) then has a result that is a multiple of
// ulp(x) and no larger than x, so it is exact: the loop ends on exactly
// x - K * W. Each addition of the loop (x < 0) that leaves a negative value is
// exact for the same reason; only the last one, which crosses zero, rounds. In
// both directions the loop therefore ends on x - K * W rounded once, which is
// what one subtraction of the exact product K * W (|K * W| < 2^53) gives.
#include "time/week_normalise.h"

#include <climits>
#include <cmath>

namespace kalder::time_detail {
namespace {

constexpr double kSecondsPerWeek = 604800.0;

// Beyond this many weeks of seconds no int week can take the carry, whatever
// the week it is added to; below it every product k * W is exact (2^33 * W <
// 2^53) and k plus a week stays far inside int64.
constexpr double kMaxCarryWeeks = 8589934592.0;  // 2^33

constexpr WeekTime kLatest{INT_MAX, 0.0};
constexpr WeekTime kEarliest{INT_MIN, 0.0};

WeekTime Clamp(std::int64_t week, double secOfWeek) noexcept {
  if (week > INT_MAX) return kLatest;
  if (week < INT_MIN) return kEarliest;
  return WeekTime{static_cast<int>(week), secOfWeek};
}

}  // namespace

WeekTime NormaliseWeek(std::int64_t week, double secOfWeek) noexcept {
  const double x = secOfWeek;
  // In range already, -0.0 included: untouched, as the loop leaves it.
  if (x >= 0.0 && x < kSecondsPerWeek) return Clamp(week, x);
  if (std::isnan(x)) return WeekTime{0, 0.0};

  const double q = std::floor(x / kSecondsPerWeek);  // +-inf stays +-inf
  if (q > kMaxCarryWeeks) return kLatest;
  if (q < -kMaxCarryWeeks) return kEarliest;

  // The quotient is rounded, so its floor may be one off K either way. The sign
  // of a correctly rounded difference is the sign of the exact difference, so
  // these two tests decide K exactly.
  std::int64_t k = static_cast<std::int64_t>(q);
  if (x - static_cast<double>(k) * kSecondsPerWeek < 0.0) {
    --k;
  } else if (x - static_cast<double>(k + 1) * kSecondsPerWeek >= 0.0) {
    ++k;
  }
  double r = x - static_cast<double>(k) * kSecondsPerWeek;  // [0.0, 604800.0]
  std::int64_t w = week + k;
  if (r == kSecondsPerWeek) {  // x in [-2^-34, 0): 604800 - |x| rounds up
    r = 0.0;
    ++w;
  }
  return Clamp(w, r);
}

}  // namespace kalder::time_detail

// Carrying whole weeks out of a seconds-of-week value, in constant time.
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
//
// Inline: the constructors, setters and shifts all end here, and a value out of
// range should cost a few instructions more than one in range, not a call.
#ifndef KALDER_TIME_WEEK_NORMALISE_H
#define KALDER_TIME_WEEK_NORMALISE_H

#include <climits>
#include <cstdint>

namespace kalder::time_detail {

struct WeekTime {
  int week;
  double secOfWeek;
};

// week + secOfWeek / 604800 as a week and seconds in [0.0, 604800.0).
//
// For every finite secOfWeek whose resulting week fits an int, the seconds have
// the same bits as carrying one week at a time (subtracting 604800.0 while
// >= 604800.0, then adding it while < 0.0), in a fixed number of steps. The one
// exception to "the same bits" is a negative secOfWeek so small that
// secOfWeek + 604800.0 rounds to 604800.0: carrying one week at a time would end
// on exactly 604800.0, outside the range; that is carried on to 0.0 of the next
// week, the same instant.
//
// Values that do not fit: NaN seconds give week 0, 0.0 s (the GPS epoch); a
// resulting week above INT_MAX, or +infinity, gives week INT_MAX, 0.0 s; below
// INT_MIN, or -infinity, week INT_MIN, 0.0 s. week is an int, or any value
// within +-2^34 when |secOfWeek| < 2 * 604800.0 (whole weeks taken out of GPS
// seconds beforehand).
inline WeekTime NormaliseWeek(std::int64_t week, double secOfWeek) noexcept;

// ---- implementation ------------------------------------------------------------

namespace detail {

constexpr double kSecondsPerWeek = 604800.0;
// Rounded once: x * kWeeksPerSecond is x / W within 2^-52 relative, so within
// 2^-19 of it wherever the carry is taken, which leaves its floor at most one
// from K either way.
constexpr double kWeeksPerSecond = 1.0 / kSecondsPerWeek;

// Beyond this many weeks of seconds no int week can take the carry, whatever
// the week it is added to; up to it (plus two) every product k * W is exact
// (2^33 * W < 2^53) and k plus a week stays far inside int64.
constexpr double kMaxCarryWeeks = 8589934592.0;  // 2^33

inline WeekTime Clamp(std::int64_t week, double secOfWeek) noexcept {
  if (week > INT_MAX) return WeekTime{INT_MAX, 0.0};
  if (week < INT_MIN) return WeekTime{INT_MIN, 0.0};
  return WeekTime{static_cast<int>(week), secOfWeek};
}

}  // namespace detail

inline WeekTime NormaliseWeek(std::int64_t week, double secOfWeek) noexcept {
  using detail::kSecondsPerWeek;
  const double x = secOfWeek;
  // In range already, -0.0 included: untouched, as the loop leaves it.
  if (x >= 0.0 && x < kSecondsPerWeek) return detail::Clamp(week, x);

  const double q = x * detail::kWeeksPerSecond;  // +-inf and NaN stay so
  if (!(q >= -detail::kMaxCarryWeeks && q <= detail::kMaxCarryWeeks)) {
    if (q != q) return WeekTime{0, 0.0};
    return q > 0.0 ? WeekTime{INT_MAX, 0.0} : WeekTime{INT_MIN, 0.0};
  }
  std::int64_t k = static_cast<std::int64_t>(q);  // toward zero
  if (static_cast<double>(k) > q) --k;            // floor(q): K - 1, K or K + 1
  // The sign of a correctly rounded difference is the sign of the exact
  // difference, so these two tests decide K exactly.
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
  return detail::Clamp(w, r);
}

}  // namespace kalder::time_detail

#endif

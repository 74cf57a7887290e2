// Packed degrees-minutes-seconds: sign * (D + MM / 100 + SS.s / 10000), written
// D.MMSSs. 12 deg 34' 56.7" is 12.34567.
//
// A packed number is a decimal notation squeezed into a binary double, so both
// directions work on its decimal digits, not on its binary value. Splitting the
// binary value with modf reads 45.3 (stored as 45.29999999999999715...) as
// 45 deg 29' 99.99..." = 45.5111 deg and 0.29 as 0 deg 28' 99.99..." =
// 0 deg 29' 40"; writing
// the fields from a binary fraction of a degree leaves carries such as 1 deg
// 00' 60" for 1 deg 01'. Hence:
//   reading: the shortest decimal form that reads back to the same double is
//            the number the person or device wrote; its digits are the fields;
//   writing: the angle is rounded to whole microseconds of arc first, so the
//            fields are exact integers that never hold 60, and the packed double
//            is the nearest one to those digits.
#include <kalder/Kalder.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "numeric/constants.h"
#include "numeric/exact.h"

namespace {

using kalder::numeric::kDegPerRad;

// The longest shortest fixed form of a double: the smallest subnormal is "0."
// followed by 323 zeros and a 5 (326 characters); the largest double has 309
// integer digits and no fraction.
constexpr std::size_t kFixedBufferSize = 400;

struct DmsFields {
  double degrees;   // whole degrees, any size
  int minutes;      // 0 to 99, unvalidated: 75 simply adds 1 deg 15'
  int seconds;      // 0 to 99, unvalidated
  double fraction;  // fraction of a second, [0, 1)
};

// Fields of a finite, non-negative packed number, from its digits.
DmsFields ReadFields(double a) noexcept {
  std::array<char, kFixedBufferSize> buf{};
  char* const first = buf.data();
  const std::to_chars_result written = std::to_chars(first, first + buf.size(), a, std::chars_format::fixed);
  if (written.ec != std::errc{}) {
    // Cannot happen with this buffer; read nothing rather than garbage.
    return {std::trunc(a), 0, 0, 0.0};
  }
  char* const end = written.ptr;
  char* const dot = std::find(first, end, '.');
  char* const frac = dot == end ? end : dot + 1;
  const auto digit = [&](std::ptrdiff_t i) { return frac + i < end ? frac[i] - '0' : 0; };

  DmsFields f{};
  // The integer digits of the shortest form are those of trunc(a): below 2^53 a
  // whole number between a and a shorter decimal would be nearer that decimal
  // than a is; from 2^53 up a is whole and the digits read back to a itself.
  f.degrees = std::trunc(a);
  f.minutes = digit(0) * 10 + digit(1);
  f.seconds = digit(2) * 10 + digit(3);
  f.fraction = 0.0;
  if (frac + 4 < end) {
    // The digits after the seconds are the fraction of a second: overwrite the
    // (already read) seconds digits with "0." and read "0.<rest>".
    char* const rest = frac + 2;
    rest[0] = '0';
    rest[1] = '.';
    double value = 0.0;
    const auto parsed = std::from_chars(rest, end, value, std::chars_format::fixed);
    if (parsed.ec == std::errc{}) f.fraction = value;
  }
  return f;
}

}  // namespace

extern "C" {

double ConvDMSToRad(double x) KALDER_NOEXCEPT {
  const double sign = x >= 0.0 ? 1.0 : -1.0;
  const double a = std::fabs(x);
  if (!std::isfinite(a)) return a * sign / kDegPerRad;  // NaN stays NaN, +-inf stays +-inf

  const DmsFields f = ReadFields(a);
  // Seconds into minutes into degrees, one rounding per step, in this order.
  double r = (f.fraction + f.seconds) / 60.0;
  r = (r + f.minutes) / 60.0;
  r = (r + f.degrees) * sign;
  return r / kDegPerRad;
}

double ConvRadToDMS(double x) KALDER_NOEXCEPT {
  const double sign = x >= 0.0 ? 1.0 : -1.0;
  // Made positive after the multiplication, so that -x gives exactly -result.
  const double deg = std::fabs(x * kDegPerRad);
  if (!std::isfinite(deg)) return deg * sign;  // NaN stays NaN, +-inf stays +-inf

  constexpr std::uint64_t kMicroPerSecond = 1000000;
  constexpr std::uint64_t kMicroPerMinute = 60 * kMicroPerSecond;
  constexpr std::uint64_t kMicroPerDegree = 60 * kMicroPerMinute;  // 3.6e9

  double degrees = std::trunc(deg);
  const double within = deg - degrees;  // exact: [0, 1)
  // One microsecond of arc is 5e-12 rad, far below any instrument and far above
  // the rounding noise of a double angle up to many turns. [0, 3.6e9]: fits.
  auto micro = static_cast<std::uint64_t>(
      kalder::numeric::RoundHalfAway(within * static_cast<double>(kMicroPerDegree)));
  if (micro == kMicroPerDegree) {  // 59' 59.9999995" and up is the next degree
    degrees += 1.0;
    micro = 0;
  }
  const std::uint64_t minutes = micro / kMicroPerMinute;                     // 0..59
  const std::uint64_t seconds = micro % kMicroPerMinute / kMicroPerSecond;  // 0..59
  const std::uint64_t fraction = micro % kMicroPerSecond;                   // 0..999999
  // The packed digits after the point, as the integer MMSSffffff: below 1e10.
  const std::uint64_t tail = (minutes * 100 + seconds) * kMicroPerSecond + fraction;
  constexpr double kTailScale = 1e10;

  // Below this many degrees D.MMSSffffff as one integer stays below 2^53, so the
  // division is exact apart from its one rounding: the result is the double
  // nearest the decimal digits, and reads back as exactly those digits.
  constexpr double kExactDegrees = 900718.0;
  double packed = 0.0;
  if (degrees <= kExactDegrees) {
    const std::uint64_t all = static_cast<std::uint64_t>(degrees) * 10000000000u + tail;
    packed = static_cast<double>(all) / kTailScale;
  } else {
    // Thousands of turns: the packed double has no room for microseconds anyway.
    packed = degrees + static_cast<double>(tail) / kTailScale;
  }
  return packed * sign;
}

}  // extern "C"

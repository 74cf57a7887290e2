// Bit-level helpers for the numeric code: the few operations whose last bit the
// platform's math library is not trusted with. mingw-w64's round() gives 1.0
// for 0.49999999999999994, so rounding is done here on the bit pattern; it is
// exact for every double and independent of the rounding mode.
#ifndef KALDER_NUMERIC_EXACT_H
#define KALDER_NUMERIC_EXACT_H

#include <cstdint>
#include <cstring>

namespace kalder::numeric {

inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
inline constexpr int kMantissaBits = 52;  // stored fraction bits of a double
inline constexpr int kExponentBias = 1023;

inline std::uint64_t BitsOf(double d) noexcept {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline double FromBits(std::uint64_t u) noexcept {
  double d = 0.0;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// The unbiased binary exponent of a finite non-zero normal double: x lies in
// [2^e, 2^(e+1)). Zero and subnormals give -1023, infinities and NaN 1024.
inline int ExponentOf(double x) noexcept {
  return static_cast<int>((BitsOf(x) >> kMantissaBits) & 0x7ff) - kExponentBias;
}

// 2^e as a double, for e in [-1022, 1023]: built from the bits, no ldexp.
inline double PowerOfTwo(int e) noexcept {
  return FromBits(static_cast<std::uint64_t>(e + kExponentBias) << kMantissaBits);
}

// x rounded to a whole number, halves away from zero; the sign is kept, so
// -0.4 gives -0.0. NaN and infinities are returned as they are.
//
// For 0 <= e <= 51 the value has 52 - e fraction bits. Adding one half (the
// bit just below the units bit) to the magnitude bits and clearing the fraction
// bits rounds the magnitude half up; a carry out of the stored fraction moves
// into the exponent, which is the right result (1.5 becomes 2.0).
inline double RoundHalfAway(double x) noexcept {
  const std::uint64_t u = BitsOf(x);
  const int e = ExponentOf(x);
  if (e >= kMantissaBits) return x;                      // whole already; inf, NaN
  if (e < -1) return FromBits(u & kSignBit);             // |x| < 0.5: a signed zero
  if (e == -1) return FromBits((u & kSignBit) | BitsOf(1.0));  // [0.5, 1): +-1
  const std::uint64_t fraction = (std::uint64_t{1} << (kMantissaBits - e)) - 1;
  const std::uint64_t half = std::uint64_t{1} << (kMantissaBits - 1 - e);
  return FromBits((u + half) & ~fraction);
}

}  // namespace kalder::numeric

#endif

// Reading the number at the start of a text, as the C library's atof and atol
// read it in the "C" locale, whatever locale the host has set.
#ifndef KALDER_TIME_LEADING_NUMBER_H
#define KALDER_TIME_LEADING_NUMBER_H

#include <cstdint>

namespace kalder::time_detail {

// strtod's reading in the "C" locale: leading white space, an optional sign,
// then the longest decimal or "0x" hexadecimal floating-point number, "inf",
// "infinity" or "nan[(...)]"; the rest of the text is ignored. No number gives
// 0.0. Too large a magnitude gives +-infinity, too small +-0.0 (as strtod with
// ERANGE). The decimal point is always '.'. text must not be null.
//     LeadingDouble("123519.25,A") == 123519.25, LeadingDouble(" -1e3x") == -1000.0
double LeadingDouble(const char* text) noexcept;

// A text that is digits with an optional fraction, and nothing after them that
// could continue a number, as NMEA time fields are: its number as LeadingDouble
// reads it, and the value of the digits before the point. Such a text of at most
// 18 digits whose digits without the point are at most 2^53 gives true; anything
// else (a sign, white space, an exponent, "0x", more digits) false, out unchanged.
//     PlainDecimal("123519.25,A", n) gives n.value 123519.25, n.whole 123519
struct PlainNumber {
  double value;
  std::int64_t whole;
};
inline bool PlainDecimal(const char* text, PlainNumber& out) noexcept;

// strtol's reading in base 10: leading white space, an optional sign, decimal
// digits; the rest is ignored. No number gives 0; a value beyond int64 gives
// INT64_MAX or INT64_MIN. text must not be null.
std::int64_t LeadingInteger(const char* text) noexcept;

// ---- implementation ------------------------------------------------------------
// Inline: it is most of what an NMEA time costs.

namespace detail {

constexpr int kMaxPlainDigits = 18;
// 10^0 to 10^18: below 2^63, and exact as doubles (5^18 < 2^53).
constexpr std::int64_t kPowersOfTen[kMaxPlainDigits + 1] = {
    1,           10,           100,           1000,           10000,
    100000,      1000000,      10000000,      100000000,      1000000000,
    10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
    1000000000000000, 10000000000000000, 100000000000000000, 1000000000000000000};
constexpr std::uint64_t kMaxExactInteger = std::uint64_t{1} << 53;

inline bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace detail

// The digits as an integer m <= 2^53 and f <= 18 digits after the point make
// m / 10^f a quotient of two exact doubles, which one IEEE division rounds
// correctly, as strtod does.
inline bool PlainDecimal(const char* text, PlainNumber& out) noexcept {
  using detail::IsDigit;
  using detail::kMaxPlainDigits;
  const char* p = text;
  // The digits before and after the point in two sums, so that neither waits
  // for the other.
  std::uint64_t whole = 0;
  int digits = 0;
  for (; IsDigit(*p) && digits < kMaxPlainDigits; ++p, ++digits) {
    whole = whole * 10 + static_cast<unsigned>(*p - '0');
  }
  std::uint64_t fractionDigits = 0;
  int fraction = 0;
  if (*p == '.') {
    for (++p; IsDigit(*p) && digits + fraction < kMaxPlainDigits; ++p, ++fraction) {
      fractionDigits = fractionDigits * 10 + static_cast<unsigned>(*p - '0');
    }
  }
  const char c = *p;
  if (digits + fraction == 0 || IsDigit(c) || c == 'e' || c == 'E' || c == 'x' || c == 'X') {
    return false;
  }
  const std::int64_t scale = detail::kPowersOfTen[fraction];
  // Below 10^18: no overflow.
  const std::uint64_t m = whole * static_cast<std::uint64_t>(scale) + fractionDigits;
  if (m > detail::kMaxExactInteger) return false;
  out.value = static_cast<double>(static_cast<std::int64_t>(m)) / static_cast<double>(scale);
  out.whole = static_cast<std::int64_t>(whole);
  return true;
}

}  // namespace kalder::time_detail

#endif

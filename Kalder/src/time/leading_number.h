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
bool PlainDecimal(const char* text, PlainNumber& out) noexcept;

// strtol's reading in base 10: leading white space, an optional sign, decimal
// digits; the rest is ignored. No number gives 0; a value beyond int64 gives
// INT64_MAX or INT64_MIN. text must not be null.
std::int64_t LeadingInteger(const char* text) noexcept;

}  // namespace kalder::time_detail

#endif

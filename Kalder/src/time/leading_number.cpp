// Why not atof itself: it reads the decimal point of the process's LC_NUMERIC
// locale. A host that calls setlocale(LC_ALL, "") in a German or French locale
// would have "123519.25" read as 123519, silently dropping the fraction of every
// NMEA time. std::from_chars does the correctly rounded conversion without a
// locale; this file adds what strtod accepts and from_chars does not (white
// space, '+', the "0x" prefix) and strtod's results on overflow and underflow.
#include "time/leading_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace kalder::time_detail {
namespace {

// isspace in the "C" locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
using detail::IsDigit;
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For a number [begin, end) that from_chars found out of range: whether it is
// too large (true) or too small (false). Out of range means a magnitude of
// about 10^309 and more, or 10^-324 and less, so the position of the leading
// non-zero digit plus the exponent, positive or not, tells the two apart.
bool TooLarge(const char* begin, const char* end, bool hex) {
  std::int64_t order = 0;  // digits before the point after leading zeros, or
                           // minus the zeros after the point before a non-zero digit
  bool seenPoint = false;
  bool seenNonZero = false;
  const char* p = begin;
  for (; p != end; ++p) {
    const char c = *p;
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    const int v = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (v < 0) break;  // the exponent mark
    if (!seenNonZero && v == 0) {
      if (seenPoint) --order;
      continue;
    }
    seenNonZero = true;
    if (!seenPoint) ++order;
  }
  std::int64_t exponent = 0;
  if (p != end) {
    ++p;  // 'e', 'E', 'p' or 'P'
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p != end && IsDigit(*p); ++p) {
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  // Hexadecimal digits are 4 bits each, the 'p' exponent counts bits.
  return (hex ? 4 * order : order) + exponent > 0;
}

}  // namespace

double LeadingDouble(const char* text) noexcept {
  PlainNumber plain{};
  if (PlainDecimal(text, plain)) return plain.value;

  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p == '+' || *p == '-') return 0.0;  // from_chars would take a second sign

  bool hex = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (HexValue(p[2]) >= 0 || (p[2] == '.' && HexValue(p[3]) >= 0))) {
    hex = true;
    p += 2;
  }
  const char* const end = p + std::strlen(p);
  double v = 0.0;
  const auto [stop, ec] = std::from_chars(
      p, end, v, hex ? std::chars_format::hex : std::chars_format::general);
  if (ec == std::errc::invalid_argument) return 0.0;
  if (ec == std::errc::result_out_of_range) {
    v = TooLarge(p, stop, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}

std::int64_t LeadingInteger(const char* text) noexcept {
  // Up to 18 digits and nothing before them, as NMEA dates are: no overflow to check.
  std::int64_t plain = 0;
  int digits = 0;
  for (; digits < 18 && IsDigit(text[digits]); ++digits) plain = plain * 10 + (text[digits] - '0');
  if (digits > 0 && !IsDigit(text[digits])) return plain;

  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulated as a negative number, whose range reaches INT64_MIN.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t v = 0;
  bool overflow = false;
  for (; IsDigit(*p); ++p) {
    const int digit = *p - '0';
    if (v < (kMin + digit) / 10) {
      overflow = true;
    } else {
      v = v * 10 - digit;
    }
  }
  if (negative) return overflow ? kMin : v;
  if (overflow || v == kMin) return std::numeric_limits<std::int64_t>::max();
  return -v;
}

}  // namespace kalder::time_detail

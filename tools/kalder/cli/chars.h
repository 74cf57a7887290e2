// Character classes of NMEA sentences and Kalder log lines, in the C locale
// whatever the host set (the <cctype> functions follow the locale).
#ifndef KALDER_TOOL_CHARS_H
#define KALDER_TOOL_CHARS_H

namespace kalder_tool {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

namespace chars_detail {
struct HexValues {
  signed char of[256];
  constexpr HexValues() : of() {
    for (int c = 0; c < 256; ++c) {
      of[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                              : -1);
    }
  }
};
constexpr HexValues kHexValues{};
}  // namespace chars_detail

// The value of a hexadecimal digit of either case, or -1. A table: a checksum's
// two digits are read for every sentence.
inline int HexValue(char c) { return chars_detail::kHexValues.of[static_cast<unsigned char>(c)]; }

}  // namespace kalder_tool

#endif

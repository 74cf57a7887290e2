// Character classes of NMEA sentences and Kalder log lines, in the C locale
// whatever the host set (the <cctype> functions follow the locale).
#ifndef KALDER_TOOL_CHARS_H
#define KALDER_TOOL_CHARS_H

namespace kalder_tool {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit of either case, or -1.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace kalder_tool

#endif

#include "cli/cli.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace kalder_tool {

std::int64_t ParseInteger(const char* text, std::int64_t min, std::int64_t max,
                          const std::string& what) {
  const std::string s = text != nullptr ? text : "";
  std::int64_t value = 0;
  const char* first = s.c_str();
  const char* last = first + s.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  const auto [end, ec] = std::from_chars(first, last, value);
  if (s.empty() || ec != std::errc() || end != last) {
    throw UsageError(what + ": not an integer: '" + Quoted(s) + "'");
  }
  if (value < min || value > max) {
    throw UsageError(what + ": " + Quoted(s) + " is out of range [" + std::to_string(min) + ", " +
                     std::to_string(max) + "]");
  }
  return value;
}

bool TryParseDouble(const char* text, double& value) {
  if (text == nullptr || *text == '\0') return false;
  // strtod skips leading blanks; a value with them is not what the user typed.
  if (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') return false;
  // ERANGE on underflow still gives a usable (denormal or zero) value; on
  // overflow it gives +-HUGE_VAL, which the finite check below refuses.
  value = v;
  return true;
}

double ParseFiniteDouble(const char* text, const std::string& what) {
  double value = 0.0;
  if (!TryParseDouble(text, value)) {
    throw UsageError(what + ": not a number: '" + Quoted(text != nullptr ? text : "") + "'");
  }
  if (!std::isfinite(value)) {
    throw UsageError(what + ": not a finite number: '" + Quoted(text) + "'");
  }
  return value;
}

std::string ShortestDouble(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";  // cannot happen: 64 bytes hold any double
  return std::string(buffer, end);
}

std::string Quoted(const std::string& value) {
  if (value.size() <= kQuotedBytes) return value;
  return value.substr(0, kQuotedBytes) + "...";
}

}  // namespace kalder_tool

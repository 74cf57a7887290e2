#include "log/line_format.h"

#include <cstdio>

namespace kalder::detail {

std::size_t FormatMessage(char* out, const char* format, va_list args) noexcept {
  out[0] = '\0';
  if (format == nullptr) return 0;
  const int n = std::vsnprintf(out, kMessageCapacity, format, args);
  // vsnprintf has written a cut text when the message did not fit; such a message
  // is dropped whole, so that a reader never takes a cut one for complete.
  if (n <= 0 || static_cast<std::size_t>(n) >= kMessageCapacity) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(n);
}

// The buffers below hold the widest text their formats can give, so snprintf
// neither cuts nor fails there: its count is not needed.

std::string FormatElapsed(std::int64_t elapsedMs) {
  char buf[48];
  if (elapsedMs >= 60000) {
    (void)std::snprintf(buf, sizeof buf, "min%6.2g", static_cast<double>(elapsedMs) / 60000.0);
  } else {
    (void)std::snprintf(buf, sizeof buf, "%7lldms", static_cast<long long>(elapsedMs));
  }
  return buf;
}

std::string FormatLinePrefix(const std::tm& local, std::int64_t elapsedMs) {
  // Widest case: a ten-digit year and the fields at their int limits still fit.
  char buf[96];
  (void)std::snprintf(buf, sizeof buf, "%lld%02d%02d %02d:%02d:%02d ",
                static_cast<long long>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string prefix = buf;
  prefix += FormatElapsed(elapsedMs);
  prefix += ": ";
  return prefix;
}

}  // namespace kalder::detail

// msvcrt's formatting, given C99's contract: _vsnprintf neither terminates a cut
// text nor counts it, so the terminator is set here and _vscprintf counts.
#include "platform/text_format.h"

#include <stdio.h>

namespace kalder::platform {

int FormatText(char* out, std::size_t capacity, const char* format, va_list args) noexcept {
  va_list again;
  va_copy(again, args);
  const int written = _vsnprintf(out, capacity - 1, format, args);
  out[capacity - 1] = '\0';
  int length = written;
  if (written < 0 || static_cast<std::size_t>(written) >= capacity - 1) {
    length = _vscprintf(format, again);
  }
  va_end(again);
  return length;
}

}  // namespace kalder::platform

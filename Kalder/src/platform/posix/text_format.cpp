#include "platform/text_format.h"

#include <cstdio>

namespace kalder::platform {

int FormatText(char* out, std::size_t capacity, const char* format, va_list args) noexcept {
  return std::vsnprintf(out, capacity, format, args);
}

}  // namespace kalder::platform

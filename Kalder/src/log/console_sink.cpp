#include "log/console_sink.h"

#include <algorithm>

#include "frame/console.h"

namespace kalder::detail {
namespace {

bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i] and its code point, or 0 when
// the byte there does not start one (stray continuation byte, overlong form,
// surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeOne(const std::string& s, std::size_t i, char32_t& cp) noexcept {
  const auto at = [&](std::size_t k) -> unsigned char {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
  };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;  // 80..C1 (continuation or overlong lead), F5..FF
  }
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = at(i + k);
    if (!IsContinuation(b)) return 0;  // also a NUL or the end of the text
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::size_t NarrowToUtf16(const std::string& text, char16_t* out, std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  const std::size_t limit = capacity - 1;  // room for the terminator
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0' && n < limit) {
    char32_t cp = 0;
    const std::size_t len = DecodeOne(text, i, cp);
    if (len == 0) {
      cp = 0xFFFD;
      i += 1;
    } else {
      i += len;
    }
    if (cp >= 0x10000) {
      if (limit - n < 2) break;
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
  }
  out[n] = u'\0';
  return n;
}

void DebugUIWriter::Write(const std::string& line) {
  // Plain ASCII, the usual line, converts to UTF-16 and back to the very same
  // bytes: those bytes, up to the first NUL and cut where the conversion would
  // cut them, go out as they are, without the two conversions.
  const std::size_t limit = std::min(line.size(), kConsoleUnits - 1);
  std::size_t ascii = 0;
  while (ascii < limit) {
    const auto b = static_cast<unsigned char>(line[ascii]);
    if (b == 0 || b >= 0x80) break;
    ++ascii;
  }
  if (ascii == limit || line[ascii] == '\0') {
    platform::WriteConsoleBytes(line.data(), ascii);
    return;
  }
  char16_t buffer[kConsoleUnits];
  const std::size_t units = NarrowToUtf16(line, buffer, kConsoleUnits);
  platform::WriteConsoleLine(buffer, units);
}

}  // namespace kalder::detail

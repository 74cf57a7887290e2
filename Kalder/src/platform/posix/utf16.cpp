#include "platform/posix/utf16.h"

namespace kalder::platform::posix {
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

std::size_t Utf16ToUtf8(const char16_t* text, std::size_t units, char* buffer) noexcept {
  std::size_t out = 0;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      buffer[out++] = static_cast<char>(c);
    } else if (c < 0x800) {
      buffer[out++] = static_cast<char>(0xC0 | (c >> 6));
      buffer[out++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buffer[out++] = static_cast<char>(0xE0 | (c >> 12));
      buffer[out++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[out++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buffer[out++] = static_cast<char>(0xF0 | (c >> 18));
      buffer[out++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buffer[out++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[out++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace kalder::platform::posix

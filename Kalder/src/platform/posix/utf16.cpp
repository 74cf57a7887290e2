#include "platform/posix/utf16.h"

#include <cstring>

namespace kalder::platform::posix {
namespace {

bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i] (of size bytes) and its code
// point, or 0 when the byte there does not start one (stray continuation byte,
// overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeOne(const unsigned char* s, std::size_t size, std::size_t i,
                      char32_t& cp) noexcept {
  const unsigned char b0 = s[i];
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
    if (i + k >= size || !IsContinuation(s[i + k])) return 0;  // cut short
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Appends the UTF-8 of text[0, size) cut to maxUnits UTF-16 units; returns the
// number of bytes of text it took.
std::size_t AppendCut(const unsigned char* text, std::size_t size, std::size_t maxUnits,
                      std::string& out) {
  static const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD, one unit
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < size) {
    char32_t cp = 0;
    const std::size_t len = DecodeOne(text, size, i, cp);
    const std::size_t need = cp >= 0x10000 ? 2 : 1;
    if (units + need > maxUnits) break;
    units += need;
    if (len == 0) {
      out.append(kReplacement, 3);
      i += 1;
    } else {
      // A valid sequence is its own UTF-8: the bytes go as they are.
      out.append(reinterpret_cast<const char*>(text + i), len);
      i += len;
    }
  }
  return i;
}

}  // namespace

std::string DebuggerText(const char* text, std::size_t size, std::size_t maxUnits) {
  if (const void* nul = std::memchr(text, 0, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::string out;
  // At most three bytes per unit (an invalid byte becomes three): one allocation.
  out.reserve(3 * (size < maxUnits ? size : maxUnits) + 1);
  if (AppendCut(bytes, size, maxUnits, out) == size) return out;
  // Cut: a line that ended with a newline keeps it, in the last unit.
  if (size == 0 || text[size - 1] != '\n' || maxUnits == 0) return out;
  out.clear();
  AppendCut(bytes, size - 1, maxUnits - 1, out);
  out.push_back('\n');
  return out;
}

}  // namespace kalder::platform::posix

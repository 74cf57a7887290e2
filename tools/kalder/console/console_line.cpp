#include "console/console_line.h"

namespace kalder_tool {

// The line as it goes to the screen: control bytes (C0 but tab, DEL, and the C1
// range U+0080..U+009F that terminals act on too) and bytes that are not UTF-8
// as \xNN; the final newline stays.
std::string EscapedConsoleLine(const char* bytes, std::size_t length) {
  std::string out;
  out.reserve(length + 16);
  const auto escape = [&out](unsigned char b) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  };
  const std::size_t body = length > 0 && bytes[length - 1] == '\n' ? length - 1 : length;
  std::size_t i = 0;
  while (i < body) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t') || b == 0x7F) {
        escape(b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence goes as it is, unless it is a C1 control.
    std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= body || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) len = 0;
    }
    const bool c1 = len == 2 && b == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
    if (len == 0 || c1) {
      const std::size_t n = len == 0 ? 1 : len;
      for (std::size_t k = 0; k < n; ++k) escape(static_cast<unsigned char>(bytes[i + k]));
      i += n;
    } else {
      out.append(bytes + i, len);
      i += len;
    }
  }
  out += '\n';
  return out;
}

bool PrintConsoleLine(std::FILE* out, long long pid, const char* data, std::size_t length, bool escape) {
  std::string line;
  if (escape) {
    line = EscapedConsoleLine(data, length);
  } else {
    line.assign(data, length);
    if (line.empty() || line.back() != '\n') line += '\n';
  }
  std::fprintf(out, "[%lld] ", pid);
  std::fwrite(line.data(), 1, line.size(), out);
  return std::fflush(out) == 0;
}

}  // namespace kalder_tool

#include "replay/kalder_log_reader.h"

#include <cstring>

#include "cli/chars.h"

namespace kalder_tool {
namespace {

bool Digits(const std::string& t, std::size_t at, std::size_t n) {
  if (at + n > t.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsDigit(t[at + i])) return false;
  }
  return true;
}

// Where the line after the one containing at begins (text.size() at the end).
std::size_t NextLine(const std::string& text, std::size_t at) {
  const auto lf = text.find('\n', at);
  return lf == std::string::npos ? text.size() : lf + 1;
}

}  // namespace

std::size_t LogPrefixLength(const std::string& t, std::size_t at) {
  // "YYYYMMDD HH:MM:SS " is 18 characters.
  if (!Digits(t, at, 8) || at + 18 > t.size() || t[at + 8] != ' ' || !Digits(t, at + 9, 2) ||
      t[at + 11] != ':' || !Digits(t, at + 12, 2) || t[at + 14] != ':' || !Digits(t, at + 15, 2) ||
      t[at + 17] != ' ') {
    return 0;
  }
  std::size_t p = at + 18;
  if (t.compare(p, 3, "min") == 0) {
    // "min%6.2g": at least six characters of a %g number, blank-padded.
    p += 3;
    const std::size_t start = p;
    while (p < t.size() && std::strchr(" 0123456789.e+-", t[p]) != nullptr && t[p] != '\0') ++p;
    if (p - start < 6) return 0;
  } else {
    // "%7lldms": right-aligned in at least seven places.
    const std::size_t start = p;
    while (p < t.size() && t[p] == ' ') ++p;
    const std::size_t digits = p;
    while (p < t.size() && IsDigit(t[p])) ++p;
    if (p == digits || p - start < 7 || t.compare(p, 2, "ms") != 0) return 0;
    p += 2;
  }
  if (t.compare(p, 2, ": ") != 0) return 0;
  return p + 2 - at;
}

bool LooksLikeKalderLog(const std::string& text) {
  if (LogPrefixLength(text, 0) == 0) return false;
  for (std::size_t at = 0; at < text.size(); at = NextLine(text, at)) {
    const std::size_t prefix = LogPrefixLength(text, at);
    if (prefix == 0) continue;
    if (text.compare(at + prefix, 6, "<COM1>") == 0 || text.compare(at + prefix, 6, "<COM2>") == 0) {
      return true;
    }
  }
  return false;
}

DecodedLog DecodeKalderLog(const std::string& text, int port) {
  DecodedLog out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t prefix = LogPrefixLength(text, at);
    if (prefix == 0) {  // a continuation of a text block already taken, or a stray line
      at = NextLine(text, at);
      continue;
    }
    const std::size_t message = at + prefix;
    int tagPort = 0;
    if (text.compare(message, 6, "<COM1>") == 0) tagPort = 1;
    if (text.compare(message, 6, "<COM2>") == 0) tagPort = 2;
    // The message runs to the next line that starts with a prefix.
    std::size_t end = NextLine(text, message);
    while (end < text.size() && LogPrefixLength(text, end) == 0) end = NextLine(text, end);
    if (tagPort == 0 || (port != 0 && port != tagPort)) {
      at = end;
      continue;
    }
    ++out.blocks;
    std::size_t body = message + 6;
    // LogData ended the message with one "\n" of its own.
    std::size_t bodyEnd = end;
    if (bodyEnd > body && text[bodyEnd - 1] == '\n') --bodyEnd;
    if (text.compare(body, 7, "<ASCII>") == 0) {
      body += 7;
      out.bytes.append(text, body, bodyEnd - body);
    } else {
      std::size_t p = body;
      while (p + 3 <= bodyEnd) {
        const int hi = HexValue(text[p]), lo = HexValue(text[p + 1]);
        if (hi < 0 || lo < 0 || text[p + 2] != ' ') break;
        out.bytes.push_back(static_cast<char>(hi * 16 + lo));
        p += 3;
      }
      if (p != bodyEnd) ++out.badHex;
    }
    at = end;
  }
  return out;
}

}  // namespace kalder_tool

/*
 * Recognizes a log by the shape of its line prefixes and rebuilds the recorded bytes from input
 * cut at any point. Feed gathers the start of a line in m_head, Decide settles its kind, and the
 * remainder is copied, decoded by HexBytes or dropped. m_state applies to the current line, while
 * m_message lasts until the next prefixed line, so that a line without a prefix counts as part of
 * the message before it. Finish must follow the last Feed, since a short last line may still sit
 * in m_head.
 */
#include "replay/kalder_log_reader.h"

#include <cstring>

#include "cli/chars.h"

namespace kalder_tool {
namespace {

bool Digits(std::string_view t, std::size_t at, std::size_t n) {
  if (at + n > t.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsDigit(t[at + i])) return false;
  }
  return true;
}

// substr throws when at is past the end, so callers keep it within t.size(); a remainder shorter
// than what compares unequal.
bool At(std::string_view t, std::size_t at, std::string_view what) { return t.substr(at, what.size()) == what; }

}  // namespace

std::size_t LogPrefixLength(std::string_view t) {
  // "YYYYMMDD HH:MM:SS " is 18 characters.
  if (!Digits(t, 0, 8) || t.size() < 18 || t[8] != ' ' || !Digits(t, 9, 2) || t[11] != ':' ||
      !Digits(t, 12, 2) || t[14] != ':' || !Digits(t, 15, 2) || t[17] != ' ') {
    return 0;
  }
  std::size_t p = 18;
  if (At(t, p, "min")) {
    // "min%6.2g": at least six characters of a %g number, blank-padded.
    p += 3;
    // strchr also matches the terminating NUL of its set, so a NUL byte has to be ruled out before
    // the call.
    const std::size_t start = p;
    while (p < t.size() && t[p] != '\0' && std::strchr(" 0123456789.e+-", t[p]) != nullptr) ++p;
    if (p - start < 6) return 0;
  } else {
    // "%7lldms": right-aligned in at least seven places.
    const std::size_t start = p;
    while (p < t.size() && t[p] == ' ') ++p;
    const std::size_t digits = p;
    while (p < t.size() && IsDigit(t[p])) ++p;
    // Blanks and digits count together: five blanks and "42" make seven. With 18 characters
    // before, "ms" and ": " after, that prefix is 29 long.
    if (p == digits || p - start < 7 || !At(t, p, "ms")) return 0;
    p += 2;
  }
  if (!At(t, p, ": ")) return 0;
  return p + 2;
}

bool LooksLikeKalderLog(std::string_view head) {
  if (LogPrefixLength(head) == 0) return false;
  for (std::size_t at = 0; at < head.size();) {
    const std::string_view line = head.substr(at);
    const std::size_t prefix = LogPrefixLength(line);
    if (prefix != 0 && (At(line, prefix, "<COM1>") || At(line, prefix, "<COM2>"))) return true;
    const auto lf = head.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return false;
}

void KalderLogDecoder::Feed(const char* data, std::size_t length, std::string& out) {
  std::size_t i = 0;
  while (i < length) {
    if (m_state == State::Head) {
      // Collected until the line's kind shows: a prefix and a tag, or a line end.
      while (i < length && data[i] != '\n' && m_head.size() < kHead) m_head.push_back(data[i++]);
      if (i == length && m_head.size() < kHead) return;
      // Decide moves on from State::Head but does not consume the "\n", which the next turn of the
      // loop handles below.
      Decide(out);
      continue;
    }
    const char* lf = static_cast<const char*>(std::memchr(data + i, '\n', length - i));
    const std::size_t end = lf == nullptr ? length : static_cast<std::size_t>(lf - data);
    if (m_state == State::Text) out.append(data + i, end - i);
    if (m_state == State::Hex) HexBytes(data + i, end - i, out);
    i = end;
    if (lf != nullptr) {
      // Text "a\nb\n" before a prefixed line gives "a", then "\nb"; the last "\n" is dropped.
      if (m_state == State::Text) m_newlineHeld = true;
      // A single digit left over counts as cut short; a missing space after the last pair does
      // not.
      if (m_state == State::Hex && (m_hexDigit >= 0 || m_hexBad)) ++m_badHex;
      m_state = State::Head;
      ++i;
    }
  }
}

// m_message and the counters stay as they are, so another play needs a new decoder, as
// LogCapture::Rewind makes.
void KalderLogDecoder::Finish(std::string& out) {
  if (m_state == State::Head && !m_head.empty()) Decide(out);
  if (m_state == State::Hex && (m_hexDigit >= 0 || m_hexBad)) ++m_badHex;
  m_state = State::Head;
  m_newlineHeld = false;  // the block's own "\n", or none
}

void KalderLogDecoder::Decide(std::string& out) {
  const std::string_view head(m_head);
  // Whether the head holds the whole line: the rest follows in the same state.
  const std::size_t prefix = LogPrefixLength(head);
  std::string_view rest;
  if (prefix == 0) {
    // A continuation of the message before.
    if (m_message == Message::Text) {
      if (m_newlineHeld) out.push_back('\n');
      m_newlineHeld = false;
      m_state = State::Text;
      rest = head;
    } else {
      if (m_message == Message::Hex) m_hexBad = true;  // "\n" inside a hex block
      m_state = State::Skip;
    }
  } else {
    m_newlineHeld = false;  // the text block before ended with its own "\n"
    int tagPort = 0;
    if (At(head, prefix, "<COM1>")) tagPort = 1;
    if (At(head, prefix, "<COM2>")) tagPort = 2;
    if (tagPort == 0 || (m_port != 0 && m_port != tagPort)) {
      // With Other, the lines that continue this message are skipped too.
      m_message = Message::Other;
      m_state = State::Skip;
    } else {
      ++m_blocks;
      if (At(head, prefix + 6, "<ASCII>")) {
        m_message = Message::Text;
        m_state = State::Text;
        rest = head.substr(prefix + 13);
      } else {
        m_message = Message::Hex;
        m_state = State::Hex;
        m_hexDigit = -1;
        m_hexSpace = false;
        m_hexBad = false;
        rest = head.substr(prefix + 6);
      }
    }
  }
  if (m_state == State::Text) out.append(rest.data(), rest.size());
  if (m_state == State::Hex) HexBytes(rest.data(), rest.size(), out);
  // Comes last, because head and rest are views into m_head.
  m_head.clear();
}

// Progress within a pair is kept in members, so the input may be cut between two digits. "24 "
// stores 2, appends 2 * 16 + 4 = 36 ('$'), then expects the space.
void KalderLogDecoder::HexBytes(const char* data, std::size_t length, std::string& out) {
  // "HH " per byte; taken up to the first thing that is not.
  for (std::size_t i = 0; i < length && !m_hexBad; ++i) {
    const char c = data[i];
    if (m_hexSpace) {
      if (c != ' ') m_hexBad = true;
      m_hexSpace = false;
      continue;
    }
    const int v = HexValue(c);
    if (v < 0) {
      // Bytes already appended stay in out; the rest of the line is ignored.
      m_hexBad = true;
    } else if (m_hexDigit < 0) {
      m_hexDigit = v;
    } else {
      out.push_back(static_cast<char>(m_hexDigit * 16 + v));
      m_hexDigit = -1;
      m_hexSpace = true;
    }
  }
}

}  // namespace kalder_tool

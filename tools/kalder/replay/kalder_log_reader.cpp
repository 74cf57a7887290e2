#include "replay/kalder_log_reader.h"

#include <cstring>

#include "cli/chars.h"
#include "common/log_line.h"

namespace kalder_tool {
namespace {

// substr throws when at is past the end, so callers keep it within t.size(); a remainder shorter
// than what compares unequal.
bool At(std::string_view t, std::size_t at, std::string_view what) { return t.substr(at, what.size()) == what; }

int TagPort(std::string_view head, std::size_t prefix) {
  if (At(head, prefix, kalder::common::kPortTag1)) return 1;
  if (At(head, prefix, kalder::common::kPortTag2)) return 2;
  return 0;
}

// What a whole line of a log tells of its line ends, when it ends with "\r\n".
// Written elsewhere, a hex block ends " \n", and a text block "\r\n" only when
// its data ends in a bare CR.
bool EndsAsWindowsWrites(std::string_view line) {
  const std::size_t prefix = kalder::common::LinePrefixLength(line);
  if (prefix == 0 || TagPort(line, prefix) == 0) return false;  // Log's text may end in anything
  const std::size_t tagEnd = prefix + kalder::common::kPortTagLength;
  if (!At(line, tagEnd, kalder::common::kTextMarker)) return true;  // a hex block
  // A block that ends in a line end of its own: "\r\r\n" or "\n\r\n".
  const std::size_t data = tagEnd + kalder::common::kTextMarkerLength;
  if (line.size() < data + 3) return false;
  const char last = line[line.size() - 3];
  return last == '\r' || last == '\n';
}

}  // namespace

bool StartsKalderLog(std::string_view firstLine) { return kalder::common::LinePrefixLength(firstLine) != 0; }

void KalderLogDecoder::Feed(const char* data, std::size_t length, std::string& out) {
  if (m_ends != LineEnds::Untold) return TakeInForm(data, length, out);
  m_untold.append(data, length);
  TellLineEnds(false);
  if (m_ends == LineEnds::Untold) return;
  const std::string held = std::move(m_untold);
  m_untold.clear();
  TakeInForm(held.data(), held.size(), out);
}

void KalderLogDecoder::TellLineEnds(bool atEnd) {
  const std::string_view log(m_untold);
  for (;;) {
    const std::size_t lf = log.find('\n', m_scanAt);
    if (lf == std::string_view::npos) break;
    if (lf == 0 || log[lf - 1] != '\r') {
      m_ends = LineEnds::AsWritten;  // an LF alone: never so on Windows
      return;
    }
    // Whether the LF ends the line: the next line starts with a prefix.
    const std::string_view next = log.substr(lf + 1);
    const std::size_t nextLf = next.find('\n');
    if (!atEnd && nextLf == std::string_view::npos && next.size() < kHead) {
      m_scanAt = lf;  // looked at again with more
      return;
    }
    if (next.empty() || kalder::common::LinePrefixLength(next.substr(0, nextLf)) != 0) {
      if (EndsAsWindowsWrites(log.substr(m_lineStart, lf + 1 - m_lineStart))) {
        m_ends = LineEnds::CrLf;
        return;
      }
      if (++m_untoldLines == kUntoldLines) break;
      m_lineStart = lf + 1;
    }
    m_scanAt = lf + 1;
  }
  if (atEnd || m_untoldLines == kUntoldLines || log.size() >= kUntoldBytes) m_ends = LineEnds::AsWritten;
}

void KalderLogDecoder::TakeInForm(const char* data, std::size_t length, std::string& out) {
  if (m_ends != LineEnds::CrLf) return Decode(data, length, out);
  // Each "\r\n" is the "\n" that was written.
  static const char kLf = '\n';
  std::size_t i = 0;
  if (m_crHeld && length > 0) {
    m_crHeld = false;
    if (data[0] == '\n') {
      Decode(&kLf, 1, out);
      i = 1;
    } else {
      Decode("\r", 1, out);
    }
  }
  while (i < length) {
    const char* cr = static_cast<const char*>(std::memchr(data + i, '\r', length - i));
    if (cr == nullptr) return Decode(data + i, length - i, out);
    const std::size_t at = static_cast<std::size_t>(cr - data);
    if (at + 1 == length) {
      Decode(data + i, at - i, out);
      m_crHeld = true;
      return;
    }
    if (data[at + 1] == '\n') {
      Decode(data + i, at - i, out);
      Decode(&kLf, 1, out);
      i = at + 2;
    } else {
      Decode(data + i, at + 1 - i, out);
      i = at + 1;
    }
  }
}

void KalderLogDecoder::Decode(const char* data, std::size_t length, std::string& out) {
  std::size_t i = 0;
  while (i < length) {
    if (m_state == State::Head) {
      // Collected until the line's kind shows: a prefix and a tag, or a line end.
      while (i < length && data[i] != '\n' && m_head.size() < kHead) m_head.push_back(data[i++]);
      if (i == length && m_head.size() < kHead) return;
      Decide(out);
      continue;
    }
    const char* lf = static_cast<const char*>(std::memchr(data + i, '\n', length - i));
    const std::size_t end = lf == nullptr ? length : static_cast<std::size_t>(lf - data);
    if (m_state == State::Text) out.append(data + i, end - i);
    if (m_state == State::Hex) HexBytes(data + i, end - i, out);
    i = end;
    if (lf != nullptr) {
      if (m_state == State::Text) m_newlineHeld = true;
      if (m_state == State::Hex && (m_hexDigit >= 0 || m_hexBad)) ++m_badHex;
      m_state = State::Head;
      ++i;
    }
  }
}

void KalderLogDecoder::Finish(std::string& out) {
  if (m_ends == LineEnds::Untold) {
    TellLineEnds(true);
    const std::string held = std::move(m_untold);
    m_untold.clear();
    TakeInForm(held.data(), held.size(), out);
  }
  if (m_crHeld) Decode("\r", 1, out);
  m_crHeld = false;
  if (m_state == State::Head && !m_head.empty()) Decide(out);
  if (m_state == State::Hex && (m_hexDigit >= 0 || m_hexBad)) ++m_badHex;
  m_state = State::Head;
  m_newlineHeld = false;  // the block's own "\n", or none
}

void KalderLogDecoder::Decide(std::string& out) {
  const std::string_view head(m_head);
  // Whether the head holds the whole line: the rest follows in the same state.
  const std::size_t prefix = kalder::common::LinePrefixLength(head);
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
    const int tagPort = TagPort(head, prefix);
    if (tagPort == 0 || (m_port != 0 && m_port != tagPort)) {
      m_message = Message::Other;
      m_state = State::Skip;
    } else {
      ++m_blocks;
      const std::size_t tagEnd = prefix + kalder::common::kPortTagLength;
      if (At(head, tagEnd, kalder::common::kTextMarker)) {
        m_message = Message::Text;
        m_state = State::Text;
        rest = head.substr(tagEnd + kalder::common::kTextMarkerLength);
      } else {
        m_message = Message::Hex;
        m_state = State::Hex;
        m_hexDigit = -1;
        m_hexSpace = false;
        m_hexBad = false;
        rest = head.substr(tagEnd);
      }
    }
  }
  if (m_state == State::Text) out.append(rest.data(), rest.size());
  if (m_state == State::Hex) HexBytes(rest.data(), rest.size(), out);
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

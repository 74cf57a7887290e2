#include "monitor/linelog.h"

namespace kalder_tool {

void LineLogger::Emit(const unsigned char* data, std::size_t length) {
  if (length > 0) m_sink(data, length);
}

void LineLogger::Flush() {
  Emit(reinterpret_cast<const unsigned char*>(m_line.data()), m_line.size());
  m_line.clear();
}

void LineLogger::Feed(const unsigned char* data, std::size_t length) {
  std::size_t i = 0;
  // A CR held at the end of the last block: an LF right after belongs to its line.
  if (!m_line.empty() && m_line.back() == '\r' && length > 0) {
    if (data[0] == '\n') {
      m_line.push_back('\n');
      i = 1;
    }
    Flush();
  }
  while (i < length) {
    // Where this line ends in the block: after its LF, or after a CR that is not
    // followed by an LF (a CR last in the block waits for the next one).
    const unsigned char* start = data + i;
    const std::size_t rest = length - i;
    std::size_t end = rest;
    bool ended = false;
    for (std::size_t k = 0; k < rest; ++k) {
      const unsigned char c = start[k];
      if (c == '\n') {
        end = k + 1;
        ended = true;
        break;
      }
      if (c == '\r') {
        if (k + 1 == rest) break;  // wait: an LF may follow in the next block
        end = k + (start[k + 1] == '\n' ? 2 : 1);
        ended = true;
        break;
      }
      // A "$" after bytes that are no sentence starts a line of its own (noise is
      // never held from one block to the next, so start[0] begins this line).
      if (c == '$' && k > 0 && m_line.empty() && start[0] != '$') {
        end = k;
        ended = true;
        break;
      }
    }
    if (ended) {
      if (m_line.empty()) {
        Emit(start, end);
      } else {
        m_line.append(reinterpret_cast<const char*>(start), end);
        Flush();
      }
    } else {
      m_line.append(reinterpret_cast<const char*>(start), end);
    }
    i += end;
    while (m_line.size() >= m_limit) {
      Emit(reinterpret_cast<const unsigned char*>(m_line.data()), m_limit);
      m_line.erase(0, m_limit);
    }
  }
  // Bytes outside a sentence's line go out as they come.
  if (!m_line.empty() && m_line[0] != '$') Flush();
}

}  // namespace kalder_tool

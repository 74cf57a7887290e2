// Cutting the traffic into the blocks kalder monitor logs: one block per line of
// the stream (a sentence and its line end, CR LF or LF or CR), so that a log holds
// each sentence whole on one line whatever sizes the reads came in.
//
// A line that begins with "$" is held until its line end; bytes outside such a
// line (noise, binary data between sentences) go out at the end of each block fed,
// as they come. A held line goes out early when it reaches the block limit, and
// on Flush() (no byte for a while, end of input). Every byte fed goes out exactly
// once, in order.
#ifndef KALDER_TOOL_LINELOG_H
#define KALDER_TOOL_LINELOG_H

#include <cstddef>
#include <functional>
#include <string>

namespace kalder_tool {

class LineLogger {
public:
  using Sink = std::function<void(const unsigned char* data, std::size_t length)>;

  LineLogger(std::size_t limit, Sink sink) : m_limit(limit), m_sink(std::move(sink)) {}

  void Feed(const unsigned char* data, std::size_t length);
  void Flush();
  bool Holding() const { return !m_line.empty(); }

private:
  void Emit(const unsigned char* data, std::size_t length);

  std::size_t m_limit;
  Sink m_sink;
  std::string m_line;  // the part of a line not yet logged
};

}  // namespace kalder_tool

#endif

// The developer console sink: echoes finished lines to the console (standard
// error on Linux) through the platform layer.
#ifndef KALDER_LOG_CONSOLE_SINK_H
#define KALDER_LOG_CONSOLE_SINK_H

#include <cstddef>
#include <string>

namespace kalder::detail {

// The conversion buffer holds this many UTF-16 units, terminator included: a line
// reaches the console cut to at most kConsoleUnits - 1 units.
constexpr std::size_t kConsoleUnits = 3000;

// Decodes the narrow (UTF-8) text up to its first NUL into UTF-16 in out, which
// holds capacity units; writes at most capacity - 1 units and the terminator, and
// returns the number of units before the terminator. A byte that does not start
// a valid, shortest-form UTF-8 sequence becomes U+FFFD. A character that needs a
// surrogate pair is dropped whole when only one unit is left: a pair is never
// split. capacity 0 writes nothing and returns 0.
std::size_t NarrowToUtf16(const std::string& text, char16_t* out, std::size_t capacity) noexcept;

class DebugUIWriter {
public:
  DebugUIWriter() = delete;
  virtual ~DebugUIWriter() = default;

  // Sends line, converted and cut as NarrowToUtf16 does into kConsoleUnits units,
  // to the console. Reports nothing. (Not noexcept: the write is a thread
  // cancellation point, and cancellation unwinds through here.)
  static void Write(const std::string& line);
};

}  // namespace kalder::detail

#endif

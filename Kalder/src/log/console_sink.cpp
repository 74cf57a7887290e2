/*
 * Passes each finished line straight to the platform layer, holding no state or lock itself.
 */
#include "log/console_sink.h"

#include "platform/debug_console.h"

namespace kalder::detail {

void DebugUIWriter::Write(const std::string& line) { platform::WriteDebuggerLine(line); }

}  // namespace kalder::detail

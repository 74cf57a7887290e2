// The debugger line on POSIX systems: the text the Windows debugger would receive
// (the line as UTF-16, cut to kDebuggerLineUnits), written to the developer
// console as UTF-8.
#include "platform/debug_console.h"

#include <algorithm>

#include "platform/posix/stderr_console.h"
#include "platform/posix/utf16.h"

namespace kalder::platform {

void WriteDebuggerLine(const std::string& line) {
  // Plain ASCII, the usual line, converts to UTF-16 and back to the very same
  // bytes: those bytes, up to the first NUL and cut where the conversion would
  // cut them, go out as they are, without the two conversions.
  const std::size_t limit = std::min(line.size(), kDebuggerLineUnits);
  std::size_t ascii = 0;
  while (ascii < limit) {
    const auto b = static_cast<unsigned char>(line[ascii]);
    if (b == 0 || b >= 0x80) break;
    ++ascii;
  }
  if (ascii == limit || line[ascii] == '\0') {
    posix::WriteConsoleBytes(line.data(), ascii);
    return;
  }
  char16_t units[kDebuggerBufferUnits];
  const std::size_t count = posix::NarrowToUtf16(line, units, kDebuggerBufferUnits);
  char bytes[kDebuggerLineUnits * 3];
  posix::WriteConsoleBytes(bytes, posix::Utf16ToUtf8(units, count, bytes));
}

}  // namespace kalder::platform

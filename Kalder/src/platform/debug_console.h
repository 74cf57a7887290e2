// The debugger's output: where a process's diagnostic lines go. On Windows that is
// OutputDebugStringW, which a debugger or a debug viewer collects; elsewhere a
// developer console stands in for it.
#ifndef KALDER_PLATFORM_DEBUG_CONSOLE_H
#define KALDER_PLATFORM_DEBUG_CONSOLE_H

#include <cstddef>
#include <string>

namespace kalder::platform {

// The debugger's conversion buffer in UTF-16 units, terminator included.
inline constexpr std::size_t kDebuggerBufferUnits = 3000;
// The most of a line the debugger receives.
inline constexpr std::size_t kDebuggerLineUnits = kDebuggerBufferUnits - 1;

// Hands one line (narrow text in the system's code page, up to its first NUL) to
// the debugger output: converted to UTF-16 into a buffer of kDebuggerBufferUnits,
// cut to at most kDebuggerLineUnits units where it does not fit, never inside a
// surrogate pair, always terminated. Reports nothing and never raises a signal.
// Not noexcept: on POSIX systems the write is a thread cancellation point, and a
// host thread cancelled there must unwind rather than terminate the process.
void WriteDebuggerLine(const std::string& line);

}  // namespace kalder::platform

#endif

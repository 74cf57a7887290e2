// The developer console: where a process's diagnostic lines go when no debugger
// collects them. On Linux that is standard error.
#ifndef KALDER_FRAME_CONSOLE_H
#define KALDER_FRAME_CONSOLE_H

#include <cstddef>

namespace kalder::platform {

// Writes one line of UTF-16 text (units, not NUL-terminated) to standard error as
// UTF-8, in one write where the descriptor allows it. Unpaired surrogates become
// U+FFFD. Never raises SIGPIPE, never blocks for long (a reader that has stopped
// reading loses the line instead), reports nothing. Not noexcept: poll and write
// are cancellation points, and a host thread cancelled there must unwind rather
// than terminate the process.
void WriteConsoleLine(const char16_t* text, std::size_t units);

// The same for bytes that are already UTF-8.
void WriteConsoleBytes(const char* bytes, std::size_t length);

}  // namespace kalder::platform

#endif

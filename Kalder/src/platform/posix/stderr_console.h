// The developer console of a POSIX process: standard error.
#ifndef KALDER_PLATFORM_POSIX_STDERR_CONSOLE_H
#define KALDER_PLATFORM_POSIX_STDERR_CONSOLE_H

#include <cstddef>

namespace kalder::platform::posix {

// Writes bytes (UTF-8) to standard error, in one write where the descriptor allows
// it. Never raises SIGPIPE or SIGXFSZ, never blocks for long (a pipe or socket
// reader that has stopped reading loses the line after 100 ms), reports nothing.
// Not noexcept: poll and write are cancellation points.
void WriteConsoleBytes(const char* bytes, std::size_t length);

}  // namespace kalder::platform::posix

#endif

// The operating system's services that the commands share, each system's in its
// own file (posix/host.cpp, windows/host.cpp), so the commands themselves hold no
// system calls of these kinds.
#ifndef KALDER_TOOL_HOST_H
#define KALDER_TOOL_HOST_H

#include <cstdint>
#include <string>

namespace kalder_tool {

// First thing in main, before anything opens a file. POSIX: opens /dev/null on
// each of descriptors 0, 1 and 2 that is closed, so that no descriptor opened
// later becomes standard input, output or error by accident. Windows: puts the
// three streams in binary mode, so that bytes pass as they are (no CR added
// before LF on output, none taken away on input) and output equals Linux's.
void PrepareStandardStreams();

// The host's UTC clock, in seconds since 1970-01-01 00:00:00 UTC.
double HostClock();

// Sets an environment variable of this process (and of the library in it).
void SetEnvironment(const char* name, const char* value);

// True for a character that ends a directory name in a path: '/' everywhere,
// also '\' on Windows.
bool IsDirectorySeparator(char c);

// What a log file path names, checked before the library opens it: the file must
// be writable now (RuntimeError naming the path otherwise; a FIFO without a
// reader too, which the library's open would wait for for ever).
struct LogTarget {
  bool regular = false;        // a regular file, whose growth can be checked
  bool deviceRefuses = false;  // a device that refused a probe byte (/dev/full)
};
LogTarget ProbeLogTarget(const std::string& path);

// The system's IERS leap-second list (kSystemLeapList), or nullptr on a system
// that has none (Windows: there the built-in table stands in).
const char* SystemLeapList();

// The size of a file in bytes, 0 when it cannot be read.
std::int64_t FileSize(const std::string& path);

}  // namespace kalder_tool

#endif

// The operating system's services that the commands share, each system's in its
// own file (posix/host.cpp, windows/host.cpp), so the commands themselves hold no
// system calls of these kinds.
#ifndef KALDER_TOOL_HOST_H
#define KALDER_TOOL_HOST_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalder_tool {

// First thing in main, before anything opens a file. POSIX: opens /dev/null on
// each of descriptors 0, 1 and 2 that is closed, so that no descriptor opened
// later becomes standard input, output or error by accident. Windows: puts the
// three streams in binary mode, so that bytes pass as they are (no CR added
// before LF on output, none taken away on input) and output equals Linux's.
void PrepareStandardStreams();

// The host's UTC clock, in nanoseconds since 1970-01-01 00:00:00 UTC (86400 s
// a day, as the kernel counts them).
std::int64_t HostClockNs();

// The system's words for an error number (errno): "No such file or directory".
std::string ErrorText(int error);

// Whether standard output is a terminal (or console), where control bytes act.
bool StandardOutputIsTerminal();

// This process's id.
long long CurrentProcessId();

// Sets an environment variable of this process (and of the library in it).
void SetEnvironment(const char* name, const char* value);

// True for a character that ends a directory name in a path: '/' everywhere,
// also '\' on Windows.
bool IsDirectorySeparator(char c);

// What a log file path names, checked before the library opens it: a regular
// file (made when missing) or the null device (/dev/null, NUL), writable now.
// Anything else (a FIFO, a terminal, another device) would lose or block lines
// out of the tool's sight, and is refused: RuntimeError, one line naming the path.
// A symbolic link as the last component is followed by the library's rule
// (POSIX: common/log_path.h): one it would not follow (another user's, or one in
// a directory others may write to), and so lose every line to, is refused too.
// noFollow (for --fresh, which empties the file): any such link is refused, so
// that nobody's link makes us empty another file.
struct LogTarget {
  bool null = false;  // the null device: it takes every line, and holds none
};
LogTarget ProbeLogTarget(const std::string& path, bool noFollow);

// Empties the log file (--fresh) without following a symbolic link in the last
// component; RuntimeError naming the path when it cannot.
void EmptyLogFile(const std::string& path);

// A file as it is now, for the log's check of each line: which file the path
// names (device and inode; on Windows, where there is no cheap identity, 0) and
// its size. present is false when the path names nothing.
struct FileState {
  bool present = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
};
FileState StatFile(const std::string& path);

// The system's IERS leap-second list (/usr/share/zoneinfo/leap-seconds.list of
// Debian's tzdata), or nullptr on a system that has none (Windows: there the
// built-in table stands in).
const char* SystemLeapList();

// The whole text of a small regular file, read without waiting on a FIFO or a
// device (the path is looked at first): a leap-second list.
enum class SmallFile { Read, Missing, NotRegular, TooLarge, Failed };
SmallFile ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

// Symbolic links (replay's --link): what a link points to (false when path is
// no link), whether anything is at path (a dangling link too), a new link to
// target at path ("" or why not), and removing a file or link.
bool ReadSymbolicLink(const std::string& path, std::string& target);
bool SomethingAt(const std::string& path);
std::string MakeSymbolicLink(const std::string& target, const std::string& path);
bool RemoveFile(const std::string& path, std::string& error);

}  // namespace kalder_tool

#endif

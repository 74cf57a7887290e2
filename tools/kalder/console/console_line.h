// How kalder console prints a line the library logged, on every system: "[PID] "
// and the line, one newline at its end. On a terminal the line is escaped, so a
// device's escape sequences never act on the screen.
#ifndef KALDER_TOOL_CONSOLE_LINE_H
#define KALDER_TOOL_CONSOLE_LINE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace kalder_tool {

// The line as it goes to the screen: control bytes (C0 but tab, DEL, and the C1
// range U+0080..U+009F that terminals act on too) and bytes that are not UTF-8
// as \xNN; the final newline stays (and is added when missing).
std::string EscapedConsoleLine(const char* bytes, std::size_t length);

// Prints "[pid] line" to out, escaped or as received, and flushes; false when
// the output failed.
bool PrintConsoleLine(std::FILE* out, long long pid, const char* data, std::size_t length, bool escape);

}  // namespace kalder_tool

#endif

// What stands in on POSIX systems for the Windows code-page conversion of the
// debugger line: the narrow code page is UTF-8, and the debugger's buffer counts
// UTF-16 units.
#ifndef KALDER_PLATFORM_POSIX_UTF16_H
#define KALDER_PLATFORM_POSIX_UTF16_H

#include <cstddef>
#include <string>

namespace kalder::platform::posix {

// The line the debugger would receive, as UTF-8: text (size bytes, read up to
// its first NUL) decoded as UTF-8 with each byte that does not start a valid,
// shortest-form sequence replaced by U+FFFD (EF BF BD), and cut to at most
// maxUnits UTF-16 units (a character beyond U+FFFF takes two; a pair is never
// split: it is left out whole). When the text must be cut and ends with '\n', the
// newline stays as the last of the maxUnits units, so a cut line still ends the
// line. maxUnits 0 gives "".
//     ("caf\xE9\n", 5, 2999)         -> "caf\xEF\xBF\xBD\n"
//     (3500 'x' and '\n', 3501, 2999) -> 2998 'x' and '\n'
std::string DebuggerText(const char* text, std::size_t size, std::size_t maxUnits);

}  // namespace kalder::platform::posix

#endif

// What stands in on POSIX systems for the Windows code-page conversions of the
// debugger line: the narrow code page is UTF-8.
#ifndef KALDER_PLATFORM_POSIX_UTF16_H
#define KALDER_PLATFORM_POSIX_UTF16_H

#include <cstddef>
#include <string>

namespace kalder::platform::posix {

// Decodes the narrow (UTF-8) text up to its first NUL into UTF-16 in out, which
// holds capacity units; writes at most capacity - 1 units and the terminator, and
// returns the number of units before the terminator. A byte that does not start
// a valid, shortest-form UTF-8 sequence becomes U+FFFD. A character that needs a
// surrogate pair is dropped whole when only one unit is left: a pair is never
// split. capacity 0 writes nothing and returns 0.
std::size_t NarrowToUtf16(const std::string& text, char16_t* out, std::size_t capacity) noexcept;

// Encodes units UTF-16 units as UTF-8 into out, which must hold 3 * units bytes
// (a surrogate pair, two units, takes 4). Unpaired surrogates become U+FFFD.
// Returns the number of bytes written.
std::size_t Utf16ToUtf8(const char16_t* text, std::size_t units, char* out) noexcept;

}  // namespace kalder::platform::posix

#endif

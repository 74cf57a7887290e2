// The tool's text is UTF-8 on every system; Windows names files and takes
// arguments in UTF-16, through its wide calls. These convert between the two,
// for the files beside this one only.
#ifndef KALDER_TOOL_WINDOWS_UTF16_H
#define KALDER_TOOL_WINDOWS_UTF16_H

#include <cstddef>
#include <string>

namespace kalder_tool {

// UTF-8 to UTF-16, for a wide call: L"\u65e5\u672c.nmea" from "日本.nmea".
// Bytes that are no UTF-8 become U+FFFD, which names no file one meant.
std::wstring Utf16(const std::string& utf8);

// UTF-16 to UTF-8, length units (no terminator needed). A lone surrogate, which
// no UTF-8 can hold, becomes U+FFFD.
std::string Utf8(const wchar_t* utf16, std::size_t length);
std::string Utf8(const wchar_t* utf16);

}  // namespace kalder_tool

#endif

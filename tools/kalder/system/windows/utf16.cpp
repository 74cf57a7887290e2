#include "system/windows/utf16.h"

#include <climits>
#include <cwchar>

#include <windows.h>

namespace kalder_tool {

std::wstring Utf16(const std::string& utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf8.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], units);
  return wide;
}

std::string Utf8(const wchar_t* utf16, std::size_t length) {
  if (length == 0 || length > INT_MAX) return {};
  const int units = static_cast<int>(length);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, utf16, units, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, utf16, units, &text[0], bytes, nullptr, nullptr);
  return text;
}

std::string Utf8(const wchar_t* utf16) { return Utf8(utf16, std::wcslen(utf16)); }

}  // namespace kalder_tool

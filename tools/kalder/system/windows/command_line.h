// Building a Windows command line from an argument vector.
#ifndef KALDER_TOOL_WINDOWS_COMMAND_LINE_H
#define KALDER_TOOL_WINDOWS_COMMAND_LINE_H

#include <cstddef>
#include <string>

namespace kalder_tool {

// One argument as the C runtime's command-line parser reads it back: quoted,
// with the backslashes before a quote (and before the closing quote) doubled.
inline std::string QuotedArgument(const char* arg) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char* p = arg; *p != '\0'; ++p) {
    if (*p == '\\') {
      ++backslashes;
      continue;
    }
    if (*p == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += *p;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace kalder_tool

#endif

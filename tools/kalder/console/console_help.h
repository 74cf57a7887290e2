// The paragraphs of kalder console --help that differ by system, given by
// system/posix/console.cpp or system/windows/console.cpp; the rest of the text
// is console/console_help.cpp's.
#ifndef KALDER_TOOL_CONSOLE_HELP_H
#define KALDER_TOOL_CONSOLE_HELP_H

namespace kalder_tool {

struct ConsoleSystemHelp {
  const char* usage;    // the usage lines
  const char* outline;  // what the viewer shows, and from where
  const char* running;  // how it ends, the exit status, what else holds
  const char* examples;  // "Example:" or "Examples:" and the lines
};

const ConsoleSystemHelp& SystemConsoleHelp();

// The whole of kalder console --help.
const char* ConsoleHelp();

}  // namespace kalder_tool

#endif

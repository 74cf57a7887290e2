// The options of kalder console, the same on every system: read here for
// system/posix/console.cpp and system/windows/console.cpp.
#ifndef KALDER_TOOL_CONSOLE_OPTIONS_H
#define KALDER_TOOL_CONSOLE_OPTIONS_H

namespace kalder_tool {

struct ConsoleOptions {
  long long onlyPid = -1;  // --pid; -1 for every process
  bool raw = false;        // --raw
  int first = 0;           // the index in argv of PROGRAM; argc when none is given
};

// Reads argv up to PROGRAM, whose options are its own. Returns false when
// --help came, which it has printed. A bad command line throws UsageError.
bool ReadConsoleOptions(int argc, char** argv, ConsoleOptions& options);

}  // namespace kalder_tool

#endif

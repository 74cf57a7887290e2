/*
 * Fills ConsoleOptions from the command line through the shared ParseOptions loop, printing the
 * help itself when it is asked for.
 */
#include "console/console_options.h"

#include <cstdint>
#include <cstdio>

#include "cli/cli.h"
#include "cli/options.h"
#include "console/console_help.h"

namespace kalder_tool {

bool ReadConsoleOptions(int argc, char** argv, ConsoleOptions& options) {
  static const OptionSpec kOptions[] = {
      {"pid", 'p', true, 'p'},
      {"raw", 'r', false, 'r'},
  };
  OptionRules rules;
  // The options after PROGRAM are PROGRAM's.
  rules.stopAtOperand = true;
  const int first = ParseOptions(argc, argv, kOptions, [&](int key, const char* value) {
    // The lower limit of 1 means --pid can never produce the -1 that stands for every process.
    if (key == 'p') options.onlyPid = ParseInteger(value, 1, INT32_MAX, "--pid");
    if (key == 'r') options.raw = true;
  }, rules);
  // Neither option ends the scan, so kHelpAsked is the only negative answer to handle.
  if (first == kHelpAsked) {
    std::fputs(ConsoleHelp(), stdout);
    return false;
  }
  options.first = first;
  return true;
}

}  // namespace kalder_tool

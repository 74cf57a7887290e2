#include "console/console_help.h"

#include <string>

namespace kalder_tool {

const char* ConsoleHelp() {
  static const std::string text = [] {
    const ConsoleSystemHelp& system = SystemConsoleHelp();
    return std::string(system.usage) + system.outline +
           "\n"
           "  -p, --pid N   show the lines of process N only\n"
           "  -r, --raw     print the bytes as received; by default, when standard output\n"
           "                is a terminal, control bytes other than tab and the final\n"
           "                newline, and the bidirectional controls (U+202E and the\n"
           "                like), are shown escaped (\\x1b), so that a device's escape\n"
           "                sequences never act on the screen\n"
           "  -h, --help    show this help\n"
           "\n" +
           system.running +
           "\n" + system.examples;
  }();
  return text.c_str();
}

}  // namespace kalder_tool

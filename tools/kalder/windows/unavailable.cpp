// What the Windows build of kalder does not have yet: the virtual receiver
// (replay) and the network sources of monitor.
// Each says so and ends with status 1.
#include <cstring>

#include "cli.h"
#include "commands.h"
#include "net.h"

namespace kalder_tool {

int RunReplay(int, char**) { throw RuntimeError("replay: not available in the Windows build yet"); }

bool IsNetAddress(const char* text) {
  return std::strncmp(text, "tcp:", 4) == 0 || std::strncmp(text, "udp:", 4) == 0;
}

std::unique_ptr<ByteSource> OpenNetSource(const std::string& text) {
  throw RuntimeError(text + ": network sources are not available in the Windows build yet");
}

}  // namespace kalder_tool

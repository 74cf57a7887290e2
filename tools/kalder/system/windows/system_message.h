// The text Windows gives for an error code (GetLastError), for the messages of the
// Windows sources and outputs: "The system cannot find the file specified".
#ifndef KALDER_TOOL_WINDOWS_SYSTEM_MESSAGE_H
#define KALDER_TOOL_WINDOWS_SYSTEM_MESSAGE_H

#include <string>

namespace kalder_tool {

std::string SystemMessage(unsigned long code);

}  // namespace kalder_tool

#endif

// The termios constant of a serial speed, for the POSIX sources and outputs.
#ifndef KALDER_TOOL_POSIX_TERMIOS_SPEED_H
#define KALDER_TOOL_POSIX_TERMIOS_SPEED_H

#include <termios.h>

namespace kalder_tool {

// The termios constant for baud (B4800 for 4800); false when there is none.
bool TermiosSpeed(long baud, speed_t& speed);

}  // namespace kalder_tool

#endif

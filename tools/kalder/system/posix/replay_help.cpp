/*
 * Holds the parts of the replay command's help text that depend on the system, as one constant set
 * of string literals handed out by reference.
 */
#include "replay/replay_help.h"

namespace kalder_tool {

// The initializers are positional: adjacent literals join into one string and only a comma ends
// it, so a dropped comma would merge two texts and move each later one into the wrong field.
const ReplaySystemHelp& SystemReplayHelp() {
  static const ReplaySystemHelp help = {
      "Play an NMEA 0183 capture the way a receiver sends it: into a new\n"
      "pseudo-terminal (the default; its path is the first line of output), an\n"
      "existing terminal or FIFO, TCP clients or UDP datagrams.\n",

      "      --link PATH      also make PATH a symbolic link to the pseudo-terminal\n"
      "  -t, --to PATH        an existing terminal device (raw 8N1 at --baud) or FIFO,\n"
      "                       or - for standard output\n",

      "Sending starts when a reader is there: the pseudo-terminal's slave opened, a\n"
      "FIFO opened, the first TCP client. Jumps in the capture's time (a boot date,\n"
      "a rollover) are played as one second. At the end the reader gets what it has\n"
      "not read yet, then the line hangs up. Stops at the end of input, on SIGINT,\n"
      "SIGTERM, SIGHUP or SIGQUIT, or when a FIFO's or terminal's reader goes; the\n"
      "summary goes to standard error. Exit status: 0 when done, 1 when the capture\n"
      "or output cannot be used or fails, 2 for a bad command line.\n",

      "  kalder replay --link gps0 capture.log     then: kalder monitor gps0\n",

      "  kalder replay --pace none --to /tmp/nmea.fifo\n",
  };
  // The object is static, so the reference stays valid after the return; later calls give the same
  // one.
  return help;
}

}  // namespace kalder_tool

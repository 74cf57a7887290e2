#include "replay/replay_help.h"

namespace kalder_tool {

const ReplaySystemHelp& SystemReplayHelp() {
  static const ReplaySystemHelp help = {
      "Play an NMEA 0183 capture the way a receiver sends it: into a COM port, to TCP\n"
      "clients or as UDP datagrams. There is no pseudo-terminal on Windows, so the\n"
      "output must be named: one of --to, --listen and --send.\n",

      "  -t, --to COMn        a COM port (also written \\\\.\\COMn), 8N1 at --baud,\n"
      "                       its settings put back at the end; - for standard output\n",

      "Sending starts when a reader is there (the first TCP client); a COM port's\n"
      "reader cannot be seen, so sending starts at once. Jumps in the capture's time\n"
      "(a boot date, a rollover) are played as one second. At the end the reader\n"
      "gets what it has not read yet, then the port is closed. Stops at the end of\n"
      "input, on Ctrl-C, Ctrl-Break or when the console closes; the summary goes to\n"
      "standard error. Exit status: 0 when done, 1 when the capture or output cannot\n"
      "be used, 2 for a bad command line.\n",

      "  kalder replay --to COM5 capture.log        then: kalder monitor COM6\n"
      "                                             (COM5 and COM6 a null-modem pair)\n",

      "  kalder replay --speed 100 --send udp:127.0.0.1:10110\n",
  };
  return help;
}

}  // namespace kalder_tool

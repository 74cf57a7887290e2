#include <string>

#include "cli/commands.h"
#include "system/pseudo_terminal.h"

namespace kalder_tool {
namespace {

// The paragraphs that differ by system.
struct SystemParagraphs {
  const char* outline;      // what replay plays into, after the usage line
  const char* outputs;      // the output options before --listen and --send
  const char* sending;      // when sending starts and ends, the stop, the exit status
  const char* firstExample;
  const char* lastExample;
};

// Where there are pseudo-terminals (POSIX systems).
const SystemParagraphs kWithPseudoTerminals = {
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

// Windows: COM ports, and no pseudo-terminal.
const SystemParagraphs kWithoutPseudoTerminals = {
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

}  // namespace

const char* ReplayHelp() {
  static const std::string text = [] {
    const SystemParagraphs& system = SystemHasPseudoTerminals() ? kWithPseudoTerminals : kWithoutPseudoTerminals;
    return std::string("Usage: kalder replay [OPTION]... [CAPTURE]\n") + system.outline +
           "\n"
           "CAPTURE is a raw NMEA file, a Kalder log file (its <COMn> blocks are turned\n"
           "back into the bytes they recorded), or - for standard input. Without CAPTURE\n"
           "the built-in sample capture is played.\n"
           "\n"
           "UBX frames among the sentences (or without any) are epochs too: the time\n"
           "messages NAV-TIMEGPS, NAV-TIMEUTC, NAV-PVT and NAV-TIMELS are paced by their\n"
           "iTOW, in one timeline with the sentences. UBX and RTCM 3 frames go out as\n"
           "recorded; with --retime the UBX time fields of an epoch (and TIM-TP's) move\n"
           "by one shift to the time its sentences get, with new checksums, and with\n"
           "--leap-at NAV-TIMELS announces the leap second and NAV-TIMEGPS's leapS and\n"
           "NAV-TIMELS's count step by one at it.\n"
           "\n"
           "Output (one of):\n" +
           system.outputs +
           "      --listen tcp:[HOST]:PORT  serve TCP clients (HOST: loopback when left\n"
           "                       out; PORT 0: one the system picks, shown first)\n"
           "      --send udp:HOST:PORT      one datagram a line\n"
           "\n"
           "Pace:\n"
           "      --pace MODE      time (default): each epoch when its UTC time comes, as\n"
           "                       recorded; baud: bytes at the line rate of --baud (10\n"
           "                       bits a byte); none: as fast as the reader takes them.\n"
           "                       A play more than an epoch behind its pace (stopped\n"
           "                       and let go on, suspended) goes on from now, without\n"
           "                       sending what it missed in a burst\n"
           "  -b, --baud N         line rate for --pace baud and --to (default 4800)\n"
           "      --speed X        divide every wait by X (default 1)\n"
           "      --loop N|forever play N times in all (default 1), or until stopped\n"
           "      --retime         rewrite time and date fields (and checksums): at\n"
           "                       --pace time each epoch to the host's clock when it\n"
           "                       is sent (the play starts on a whole second); else\n"
           "                       the first epoch is now, the rest as recorded\n"
           "      --shift MS       with --retime: times MS milliseconds ahead of the\n"
           "                       host's clock (behind for a negative MS; -86400000 to\n"
           "                       86400000, a day), a receiver whose clock is wrong\n"
           "      --leap-at YYYY-MM-DD  with --retime: a leap second, 23:59:60, at the\n"
           "                       end of that UTC day of the retimed times; a second\n"
           "                       behind the host's clock from then on\n"
           "      --week-offset N  with --retime: dates N weeks on (-2048 to 2048), the\n"
           "                       time of day kept; -1024 is a receiver whose week\n"
           "                       counter wrapped\n"
           "      --no-wait        start at once, not when the first reader is there\n"
           "  -p, --port 1|2       of a Kalder log, play this port's blocks only\n"
           "                       (default: every block, in order)\n"
           "  -h, --help           show this help\n"
           "\n" +
           system.sending +
           "\n"
           "Examples:\n" +
           system.firstExample +
           "  kalder replay --retime --loop forever --listen tcp::2947 capture.nmea\n" +
           system.lastExample;
  }();
  return text.c_str();
}

}  // namespace kalder_tool

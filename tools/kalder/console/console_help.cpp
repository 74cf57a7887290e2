#include "console/console_help.h"

#include <string>

#include "system/console_socket.h"

namespace kalder_tool {
namespace {

// The paragraphs that differ by system.
struct SystemParagraphs {
  const char* usage;     // the usage lines
  const char* outline;   // what the viewer shows, and from where
  const char* running;   // how it ends, the exit status, what else holds
  const char* examples;  // "Example:" or "Examples:" and the lines
};

// Where the console is a socket (POSIX systems).
const SystemParagraphs kSocketConsole = {
    "Usage: kalder console [OPTION]...\n"
    "  or:  kalder console [OPTION]... -- PROGRAM [ARG]...\n",

    "Show the developer console: every line the Kalder library logs, as\n"
    "'[PID] line'. Without PROGRAM, the lines of every process of this user, while\n"
    "the viewer runs: processes log to the console socket whether or not a viewer\n"
    "listens, and without one their lines are dropped. With PROGRAM, the viewer\n"
    "makes a private socket, runs PROGRAM with KALDER_CONSOLE naming it, and shows\n"
    "the lines of PROGRAM (and of the programs it starts) only. Lines that another\n"
    "user's processes send to the socket are not shown (root's are): they are\n"
    "dropped, and counted in one line at the end.\n"
    "\n"
    "The socket is $XDG_RUNTIME_DIR/kalder-console when XDG_RUNTIME_DIR is an\n"
    "absolute path, else /tmp/kalder-UID/console; KALDER_CONSOLE set to an absolute\n"
    "path names another. Its directory must belong to the user and be closed to\n"
    "group and others (made with mode 0700 when missing). A socket file whose\n"
    "viewer has gone is replaced; anything else at the path is left alone.\n",

    "Without PROGRAM, runs until SIGINT, SIGTERM, SIGHUP or SIGQUIT, then removes\n"
    "its socket. Exit status: 0 when stopped, 1 when the socket cannot be used\n"
    "(another viewer holds it, an unsafe directory, something else at the path) or\n"
    "standard output fails, 2 for a bad command line.\n"
    "\n"
    "With PROGRAM, ends when PROGRAM ends: Ctrl-C goes to PROGRAM, and SIGINT,\n"
    "SIGTERM, SIGHUP or SIGQUIT sent to the viewer are passed on to it at once,\n"
    "also while the viewer's output waits for its reader. Exit status: PROGRAM's\n"
    "(128+N when signal N ended it); 1 when it cannot be started or standard\n"
    "output fails, 2 for a bad command line.\n"
    "\n"
    "A viewer that falls behind, or whose output is stopped, holds a process once\n"
    "for at most 100 ms; the lines it then misses are counted, and shown as\n"
    "'[PID] (N lines lost)'. A datagram longer than 64 KiB is shown cut, with\n"
    "'...'. Processes read KALDER_CONSOLE once, at their first line: 'off' logs\n"
    "nowhere, 'stderr' to their standard error.\n",

    "Examples:\n"
    "  kalder console\n"
    "  kalder console -- kalder monitor /dev/ttyUSB0\n",
};

// Windows: the console is the debugger output.
const SystemParagraphs kDebuggerConsole = {
    "Usage: kalder console [OPTION]... -- PROGRAM [ARG]...\n",

    "Show the developer console of PROGRAM: every line the Kalder library logs in\n"
    "it, as '[PID] line'. On Windows the console is the debugger output, so\n"
    "PROGRAM is started as the debuggee of this viewer (a process that already has\n"
    "a debugger, or a debug viewer, keeps its lines to that one).\n",

    "PROGRAM shares the console: Ctrl-C goes to it, and the viewer ends when it\n"
    "ends. Exit status: PROGRAM's; 1 when it cannot be started, 2 for a bad\n"
    "command line.\n",

    "Example:\n"
    "  kalder console -- kalder monitor COM5\n",
};

}  // namespace

const char* ConsoleHelp() {
  static const std::string text = [] {
    const SystemParagraphs& system = SystemHasConsoleSocket() ? kSocketConsole : kDebuggerConsole;
    return std::string(system.usage) + system.outline +
           "\n"
           "kalder monitor logs a recording (a capture file, or one on standard input)\n"
           "only when --log names a file, and --no-log turns its console lines off too:\n"
           "'kalder console -- kalder monitor capture.nmea' shows nothing, and\n"
           "'kalder console -- kalder monitor --log FILE capture.nmea' every line.\n"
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

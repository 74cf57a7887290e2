// The subcommands of kalder. Each takes the arguments after its name (argv[0] is
// the subcommand's name), returns the exit status, and throws UsageError or
// RuntimeError for main to report.
#ifndef KALDER_TOOL_COMMANDS_H
#define KALDER_TOOL_COMMANDS_H

namespace kalder_tool {

// The program, kalder COMMAND [ARG]... (main.cpp), with its arguments in UTF-8;
// each system's main() calls it (system/posix/entry.cpp, system/windows/entry.cpp).
int RunKalder(int argc, char** argv);

int RunMonitor(int argc, char** argv);
int RunTime(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunConsole(int argc, char** argv);
int RunReplay(int argc, char** argv);

// kalder replay --help (replay/replay_help.cpp, with the system's paragraphs).
const char* ReplayHelp();

// "kalder: <command>: <message> (see 'kalder <command> --help')" on stderr.
void ReportUsage(const char* command, const char* message);

}  // namespace kalder_tool

#endif

// The subcommands of kalder. Each takes the arguments after its name (argv[0] is
// the subcommand's name), returns the exit status, and throws UsageError or
// RuntimeError for main to report.
#ifndef KALDER_TOOL_COMMANDS_H
#define KALDER_TOOL_COMMANDS_H

namespace kalder_tool {

int RunMonitor(int argc, char** argv);
int RunTime(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunConsole(int argc, char** argv);
int RunReplay(int argc, char** argv);

// kalder replay --help: the outputs are the system's (posix/, windows/).
const char* ReplayHelp();

// "kalder: <command>: <message> (see 'kalder <command> --help')" on stderr.
void ReportUsage(const char* command, const char* message);

// The unknown-option or missing-value message for the getopt_long result c.
const char* GetoptProblem(int c, char** argv, char* buffer, unsigned size);

}  // namespace kalder_tool

#endif

// kalder: a command-line host of libkalder. Subcommands monitor, time, convert,
// console, replay.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include <getopt.h>

#include "cli/cli.h"
#include "cli/commands.h"
#include "system/host.h"
#include "kalder_tool_version.h"

namespace kalder_tool {
namespace {

const char kHelp[] =
    "Usage: kalder COMMAND [OPTION]... [ARGUMENT]...\n"
    "A host of the Kalder library: GPS time, serial traffic logging, survey units.\n"
    "\n"
    "Commands:\n"
    "  monitor [SOURCE]          read an NMEA 0183 stream (serial device, file, FIFO,\n"
    "                            - for standard input, or the built-in sample), log\n"
    "                            it and print the time of every sentence with one\n"
    "  time                      one instant as GPS week, seconds, UTC, leap offset\n"
    "  convert FROM TO [VALUE]   convert lengths, angles, pressures, temperatures\n"
    "  console                   show the lines the library logs, from every process\n"
    "  replay [CAPTURE]          play a capture as a receiver would: into a new\n"
    "                            pseudo-terminal, a device, TCP clients or UDP\n"
    "                            datagrams, paced as it was recorded\n"
    "\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "'kalder COMMAND --help' describes each command.\n";

}  // namespace

void ReportUsage(const char* command, const char* message) {
  // One line: what was wrong, and where the right form is described.
  if (command != nullptr) {
    std::fprintf(stderr, "kalder: %s: %s (see 'kalder %s --help')\n", command, message, command);
  } else {
    std::fprintf(stderr, "kalder: %s (see 'kalder --help')\n", message);
  }
}

const char* GetoptProblem(int c, char** argv, char* buffer, unsigned size) {
  // getopt_long has moved optind past the offending element.
  const char* element = optind > 0 ? argv[optind - 1] : "";
  if (c == ':') {
    std::snprintf(buffer, size, "option '%s' needs a value", element);
  } else if (optopt != 0) {
    std::snprintf(buffer, size, "unknown option '-%c'", optopt);
  } else {
    std::snprintf(buffer, size, "unknown option '%s'", element);
  }
  return buffer;
}

}  // namespace kalder_tool

int main(int argc, char** argv) {
  using namespace kalder_tool;
  PrepareStandardStreams();  // first: before anything opens a file
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  const char* command = nullptr;
  try {
    ResetGetopt();
    int c = 0;
    char problem[256];
    // "+": options up to the command name belong to kalder itself.
    while ((c = getopt_long(argc, argv, "+:hV", kOptions, nullptr)) != -1) {
      switch (c) {
        case 'h': std::fputs(kHelp, stdout); return kExitOk;
        case 'V': std::printf("kalder %s\n", KALDER_TOOL_VERSION); return kExitOk;
        default: throw UsageError(GetoptProblem(c, argv, problem, sizeof problem));
      }
    }
    if (optind >= argc) throw UsageError("no command given (monitor, time, convert, console or replay)");
    command = argv[optind];
    const int subArgc = argc - optind;
    char** subArgv = argv + optind;
    if (std::strcmp(command, "monitor") == 0) return RunMonitor(subArgc, subArgv);
    if (std::strcmp(command, "time") == 0) return RunTime(subArgc, subArgv);
    if (std::strcmp(command, "convert") == 0) return RunConvert(subArgc, subArgv);
    if (std::strcmp(command, "console") == 0) return RunConsole(subArgc, subArgv);
    if (std::strcmp(command, "replay") == 0) return RunReplay(subArgc, subArgv);
    const char* unknown = command;
    command = nullptr;
    throw UsageError(std::string("unknown command '") + unknown + "'");
  } catch (const UsageError& e) {
    ReportUsage(command, e.what());
    return kExitUsage;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kalder: %s\n", e.what());
    return kExitRuntime;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kalder: out of memory\n");
    return kExitRuntime;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalder: %s\n", e.what());
    return kExitRuntime;
  }
}

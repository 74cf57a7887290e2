// kalder: a command-line host of libkalder. Subcommands monitor, time, convert,
// console, replay. main() is each system's (system/*/entry.cpp), which hands
// the arguments over as UTF-8.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/options.h"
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
    "                            - for standard input, tcp:, udp: or the built-in\n"
    "                            sample), log it and print the time of every\n"
    "                            sentence with one\n"
    "  time                      one instant in every form: GPS week and seconds,\n"
    "                            UTC, Unix seconds, MJD, leap offset\n"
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

}  // namespace kalder_tool

int kalder_tool::RunKalder(int argc, char** argv) {
  PrepareStandardStreams();  // first: before anything opens a file
  static const OptionSpec kOptions[] = {
      {"version", 'V', false, 'V', true},
  };
  const char* command = nullptr;
  try {
    OptionRules rules;
    // Options up to the command name belong to kalder itself.
    rules.stopAtOperand = true;
    bool version = false;
    const int first = ParseOptions(argc, argv, kOptions, [&version](int, const char*) { version = true; }, rules);
    if (first == kHelpAsked) {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
    if (version) {
      std::printf("kalder %s\n", KALDER_TOOL_VERSION);
      return kExitOk;
    }
    if (first >= argc) throw UsageError("no command given (monitor, time, convert, console or replay)");
    command = argv[first];
    const int subArgc = argc - first;
    char** subArgv = argv + first;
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

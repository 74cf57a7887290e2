// kalder console on Windows: the library's console is the debugger output
// (OutputDebugStringW), which only the debugger of a process sees. So the viewer
// starts PROGRAM as its debuggee and prints each of its debug strings as
// "[PID] line", until PROGRAM ends; its exit status is then kalder's.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <io.h>
#include <windows.h>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "console/console_help.h"
#include "console/console_line.h"
#include "console/console_options.h"
#include "system/stop.h"
#include "system/windows/command_line.h"
#include "system/windows/system_message.h"

namespace kalder_tool {
namespace {

// The debug string of an OUTPUT_DEBUG_STRING_EVENT, read from the debuggee's
// memory, as UTF-8 (a wide string is converted); empty when it cannot be read.
std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const std::size_t units = info.nDebugStringLength;  // with the terminating NUL
  if (units == 0) return {};
  const std::size_t unit = info.fUnicode != 0 ? 2 : 1;
  std::vector<char> raw(units * unit);
  SIZE_T got = 0;
  if (::ReadProcessMemory(process, info.lpDebugStringData, raw.data(), raw.size(), &got) == 0) return {};
  if (unit == 1) {
    const std::size_t n = ::strnlen(raw.data(), got);
    return std::string(raw.data(), n);
  }
  std::vector<wchar_t> wide(got / 2);
  std::memcpy(wide.data(), raw.data(), wide.size() * 2);
  int length = 0;
  while (static_cast<std::size_t>(length) < wide.size() && wide[static_cast<std::size_t>(length)] != L'\0') ++length;
  if (length == 0) return {};
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &text[0], bytes, nullptr, nullptr);
  return text;
}

}  // namespace

const ConsoleSystemHelp& SystemConsoleHelp() {
  static const ConsoleSystemHelp help = {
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
  return help;
}

int RunConsole(int argc, char** argv) {
  ConsoleOptions options;
  if (!ReadConsoleOptions(argc, argv, options)) return kExitOk;
  const int first = options.first;
  const long long onlyPid = options.onlyPid;
  const bool raw = options.raw;
  if (first >= argc) throw UsageError("no PROGRAM given: on Windows the console shows a program it starts ('-- PROGRAM [ARG]...')");
  const bool escape = !raw && _isatty(_fileno(stdout)) != 0;

  std::string command;
  for (int i = first; i < argc; ++i) command += (i > first ? " " : "") + QuotedArgument(argv[i]);
  // Ctrl-C and the rest are for PROGRAM, which shares the console: the viewer
  // outlives it to show its last lines and hand on its status.
  StopSignals ignoreStops;
  std::fflush(stdout);
  STARTUPINFOA startup {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child {};
  if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                       nullptr, &startup, &child) == 0) {
    throw RuntimeError(std::string(argv[first]) + ": " + SystemMessage(::GetLastError()));
  }
  ::CloseHandle(child.hThread);

  DWORD status = kExitRuntime;
  bool outputClosed = false;
  bool firstBreakpoint = true;
  for (;;) {
    DEBUG_EVENT event {};
    if (::WaitForDebugEvent(&event, INFINITE) == 0) {
      const std::string message = SystemMessage(::GetLastError());
      ::TerminateProcess(child.hProcess, kExitRuntime);
      throw RuntimeError("waiting for " + std::string(argv[first]) + ": " + message);
    }
    DWORD next = DBG_CONTINUE;
    bool done = false;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT: {
        if (outputClosed || (onlyPid > 0 && event.dwProcessId != onlyPid)) break;
        const std::string text = ReadDebugString(child.hProcess, event.u.DebugString);
        // One line a string as a rule; a string of several is shown line by line.
        std::size_t at = 0;
        while (at < text.size() && !outputClosed) {
          const std::size_t end = text.find('\n', at);
          const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
          outputClosed = !PrintConsoleLine(stdout, event.dwProcessId, text.data() + at, stop - at, escape);
          at = stop;
        }
        break;
      }
      case EXCEPTION_DEBUG_EVENT:
        // The loader's breakpoint is the debugger's; every other exception is
        // PROGRAM's, for its own handlers.
        if (firstBreakpoint && event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
          firstBreakpoint = false;
        } else {
          next = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        status = event.u.ExitProcess.dwExitCode;
        done = true;
        break;
      default:
        break;
    }
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, next);
    if (done) break;
  }
  ::CloseHandle(child.hProcess);
  return static_cast<int>(status);
}

}  // namespace kalder_tool

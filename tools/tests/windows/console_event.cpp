// console_event TRIGGER EVENT PROGRAM [ARG]...: runs PROGRAM in a console of its
// own (a new process group in it), with this program's standard input, output
// and error, and sends it the console control event EVENT (ctrl-c or
// ctrl-break) once the file TRIGGER exists. Exits with PROGRAM's exit status,
// or 124 when it has not ended 10 s after the event (it is then terminated).
// The tests use it to stop kalder.exe as a user's Ctrl-C does.
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "system/windows/command_line.h"

namespace {

BOOL WINAPI Ignore(DWORD) { return TRUE; }  // the event is for PROGRAM, not for us

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: console_event TRIGGER ctrl-c|ctrl-break PROGRAM [ARG]...\n");
    return 2;
  }
  const DWORD event = std::strcmp(argv[2], "ctrl-break") == 0 ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  // A console of our own, whatever this process was started with; the standard
  // handles stay the pipes and files we were given.
  ::FreeConsole();
  if (::AllocConsole() == 0) {
    std::fprintf(stderr, "console_event: AllocConsole failed: %lu\n", ::GetLastError());
    return 125;
  }
  ::SetConsoleCtrlHandler(Ignore, TRUE);
  for (HANDLE h : {in, out, err}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  std::string command;
  for (int i = 3; i < argc; ++i) command += kalder_tool::QuotedArgument(argv[i]) + " ";
  STARTUPINFOA si {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi {};
  if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                       nullptr, &si, &pi) == 0) {
    std::fprintf(stderr, "console_event: cannot start %s: %lu\n", argv[3], ::GetLastError());
    return 125;
  }
  // Until the trigger exists, or PROGRAM ends by itself.
  while (::GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES) {
    if (::WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) break;
  }
  if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT &&
      ::GenerateConsoleCtrlEvent(event, pi.dwProcessId) == 0) {
    std::fprintf(stderr, "console_event: GenerateConsoleCtrlEvent failed: %lu\n", ::GetLastError());
  }
  DWORD status = 124;
  if (::WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(pi.hProcess, &status);
  } else {
    ::TerminateProcess(pi.hProcess, 124);
  }
  return static_cast<int>(status);
}

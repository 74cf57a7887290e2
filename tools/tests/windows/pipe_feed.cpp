// pipe_feed FILE PROGRAM [ARG]...: runs PROGRAM with its standard input a
// Windows pipe that this program fills with FILE's bytes and then closes, as
// `type FILE | PROGRAM` does in a Windows shell; output and error are ours.
// Exits with PROGRAM's exit status. Under Wine a pipe from the Linux side is no
// Windows pipe (PeekNamedPipe is refused there), so the tests need this one.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "system/windows/command_line.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pipe_feed FILE PROGRAM [ARG]...\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "pipe_feed: cannot open %s\n", argv[1]);
    return 125;
  }
  std::vector<char> bytes;
  char block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
  std::fclose(file);

  SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // A pipe as large as the file: the writer is done before PROGRAM looks, as a
  // fast copy into a pipe is.
  if (::CreatePipe(&read, &write, &inherit, static_cast<DWORD>(bytes.size() + 4096)) == 0) {
    std::fprintf(stderr, "pipe_feed: CreatePipe failed: %lu\n", ::GetLastError());
    return 125;
  }
  ::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {out, err}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  std::string command;
  for (int i = 2; i < argc; ++i) command += kalder_tool::QuotedArgument(argv[i]) + " ";
  STARTUPINFOA si {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi {};
  if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) == 0) {
    std::fprintf(stderr, "pipe_feed: cannot start %s: %lu\n", argv[2], ::GetLastError());
    return 125;
  }
  ::CloseHandle(read);
  for (std::size_t at = 0; at < bytes.size();) {
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 65536));
    if (::WriteFile(write, bytes.data() + at, want, &wrote, nullptr) == 0) break;  // PROGRAM left
    at += wrote;
  }
  ::CloseHandle(write);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 125;
  ::GetExitCodeProcess(pi.hProcess, &status);
  return static_cast<int>(status);
}

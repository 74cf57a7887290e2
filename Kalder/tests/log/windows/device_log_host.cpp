// A host that logs to the file names it is given, for device_names_test.py:
//   device_log_host DIRECTORY NAME...  each NAME through SetLogFile (emptied
//                                      first, as a host starting afresh does),
//                                      then one line; prints "NAME: logged".
//                                      %XX in a NAME is the byte XX of the ANSI
//                                      code page, which a Unix argument cannot
//                                      carry as such.
//   device_log_host --pipe             a named pipe, which is no disk file: the
//                                      line must not reach it by \\?\pipe\...,
//                                      and must by \\.\pipe\..., the device form.
// Exit status 0 when every Log call returned true (and for --pipe, when the pipe
// got what it should), 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include <kalder/CStatusLog.h>

namespace {

std::string Unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned byte = 0;
    if (*p == '%' && std::sscanf(p + 1, "%2x", &byte) == 1 && std::strlen(p + 1) >= 2) {
      out.push_back(static_cast<char>(byte));
      p += 2;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

bool LogTo(const char* name, const char* directory) {
  CStatusLog* log = CStatusLog::CreateInstance();
  if (log == nullptr) return false;
  log->SetLogFile(name, directory, false);
  const bool logged = log->Log("logged to %s\n", name);
  CStatusLog::DeleteInstance(log);
  return logged;
}

// What the server end of the pipe holds, read without waiting.
std::string Drain(HANDLE server) {
  std::string got;
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(server, buffer, sizeof buffer, &read, nullptr) && read > 0) got.append(buffer, read);
  return got;
}

int PipeCase() {
  const std::string name = "kalder-device-test-" + std::to_string(GetCurrentProcessId());
  const std::string device = "\\\\.\\pipe\\" + name;
  const std::string plain = "\\\\?\\pipe\\";
  const HANDLE server = CreateNamedPipeA(device.c_str(), PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT, 1, 4096,
                                         4096, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) {
    std::printf("pipe: cannot make %s (%lu)\n", device.c_str(), GetLastError());
    return 1;
  }
  int status = 0;
  if (!LogTo(name.c_str(), plain.c_str())) status = 1;
  const std::string refused = Drain(server);
  std::printf("pipe %s%s: %zu bytes\n", plain.c_str(), name.c_str(), refused.size());
  if (!refused.empty()) status = 1;
  // Listening again, for the next client (a no-wait pipe returns at once).
  DisconnectNamedPipe(server);
  ConnectNamedPipe(server, nullptr);
  if (!LogTo(name.c_str(), "\\\\.\\pipe\\")) status = 1;
  const std::string taken = Drain(server);
  std::printf("pipe %s: %zu bytes\n", device.c_str(), taken.size());
  if (taken.find("logged to " + name) == std::string::npos) status = 1;
  CloseHandle(server);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--pipe") == 0) return PipeCase();
  if (argc < 3) {
    std::fprintf(stderr, "usage: device_log_host DIRECTORY NAME... | --pipe\n");
    return 2;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const bool logged = LogTo(Unescape(argv[i]).c_str(), argv[1]);
    std::printf("%s: %s\n", argv[i], logged ? "logged" : "Log returned false");
    if (!logged) status = 1;
  }
  return status;
}

#include "system/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "cli/cli.h"
#include "system/windows/system_message.h"
// The library's rule of which names are devices (Kalder/src/platform/windows).
#include "device_name.h"

namespace kalder_tool {

std::string SystemMessage(unsigned long code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : "";
  if (text != nullptr) ::LocalFree(text);
  // One line, without the system's closing period and line end.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

void PrepareStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    const int fd = _fileno(stream);
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
}

double HostClock() {
  FILETIME now {};
  ::GetSystemTimePreciseAsFileTime(&now);
  // 100 ns ticks since 1601-01-01, 11644473600 s before the Unix epoch.
  const unsigned long long ticks =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(ticks / 10000000ULL) - 11644473600.0 +
         static_cast<double>(ticks % 10000000ULL) * 1e-7;
}

void SetEnvironment(const char* name, const char* value) { ::_putenv_s(name, value); }

bool IsDirectorySeparator(char c) { return c == '/' || c == '\\'; }

namespace {

// A name Windows opens as a device in any directory (com5.log, NUL, con.txt): not
// even opened, or the probe itself would reach the device. A device written as
// one, \\.\COM5, is not such a name.
void RefuseDeviceName(const std::string& path) {
  if (kalder::platform::NamesDosDevice(path)) {
    throw RuntimeError(path + ": a device name to Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9 with any "
                       "extension), not a file; write the device as \\\\.\\NAME to log to it");
  }
}

}  // namespace

LogTarget ProbeLogTarget(const std::string& path) {
  RefuseDeviceName(path);
  const int fd = ::_open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
  if (fd < 0) throw RuntimeError(path + ": " + std::strerror(errno));
  LogTarget target;
  struct _stat64 st {};
  if (::_fstat64(fd, &st) == 0) {
    target.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    // A device takes a probe byte or refuses everything.
    if ((st.st_mode & _S_IFMT) == _S_IFCHR) target.deviceRefuses = ::_write(fd, "\n", 1) != 1;
  }
  ::_close(fd);
  return target;
}

const char* SystemLeapList() { return nullptr; }

std::int64_t FileSize(const std::string& path) {
  struct _stat64 st {};
  return ::_stat64(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

}  // namespace kalder_tool

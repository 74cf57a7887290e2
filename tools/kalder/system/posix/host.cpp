#include "system/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli.h"
#include "gps/leap.h"

namespace kalder_tool {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor: this one, as the lower ones are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
}

double HostClock() {
  timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }

bool IsDirectorySeparator(char c) { return c == '/'; }

LogTarget ProbeLogTarget(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENXIO) throw RuntimeError(path + ": a FIFO with no reader");
  if (fd < 0) throw RuntimeError(path + ": " + std::strerror(errno));
  LogTarget target;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    target.regular = S_ISREG(st.st_mode);
    // A device takes a probe byte or refuses everything (/dev/full).
    if (S_ISCHR(st.st_mode)) target.deviceRefuses = ::write(fd, "\n", 1) != 1;
  }
  ::close(fd);
  return target;
}

const char* SystemLeapList() { return kSystemLeapList; }

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

}  // namespace kalder_tool

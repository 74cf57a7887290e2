#include "system/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli.h"
#include "common/log_path.h"

namespace kalder_tool {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor: this one, as the lower ones are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
}

std::int64_t HostClockNs() {
  timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }

std::string ErrorText(int error) { return std::strerror(error); }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

long long CurrentProcessId() { return static_cast<long long>(::getpid()); }

bool IsDirectorySeparator(char c) { return c == '/'; }

namespace {

std::string NotALog(const std::string& path, const char* what) {
  return path + ": " + what + "; the log must be a regular file or /dev/null";
}

std::string LinkRefused(const std::string& path) {
  return path + ": a symbolic link, which --fresh does not follow (name the file itself)";
}

std::string UntrustedLink(const std::string& path) {
  return path + ": a symbolic link another user could have made: not followed";
}

// A FIFO, a terminal, a device other than /dev/null: lines written there are
// lost or block out of our sight.
void RefuseUnlessLog(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return;
  struct stat null {};
  if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
      st.st_rdev == null.st_rdev) {
    return;
  }
  throw RuntimeError(NotALog(path, S_ISFIFO(st.st_mode)   ? "a FIFO"
                                   : S_ISCHR(st.st_mode)  ? "a terminal or other device"
                                   : S_ISBLK(st.st_mode)  ? "a block device"
                                   : S_ISDIR(st.st_mode)  ? "a directory"
                                   : S_ISSOCK(st.st_mode) ? "a socket"
                                                          : "not a file"));
}

// O_NONBLOCK: a FIFO that came meanwhile cannot hold us at open; O_NOCTTY: nor
// can a terminal become ours.
constexpr int kLogOpenFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

LogTarget ProbeLogTarget(const std::string& path, bool noFollow) {
  // The library would lose every line to such a link without a word.
  if (!noFollow && kalder::common::RefusesLogLink(path.c_str())) throw RuntimeError(UntrustedLink(path));
  // Looked at before it is opened: opening a FIFO, even for a moment, would
  // tell its reader the stream has ended.
  struct stat st {};
  const int looked = noFollow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (looked == 0 && noFollow && S_ISLNK(st.st_mode)) throw RuntimeError(LinkRefused(path));
  if (looked == 0) RefuseUnlessLog(path, st);
  // Opened by the library's rule, so that a link put there meanwhile is not
  // followed either (nor made to create a file where it points).
  const int fd = noFollow ? ::open(path.c_str(), kLogOpenFlags | O_APPEND | O_NOFOLLOW, 0666)
                          : kalder::common::OpenLogPath(path.c_str(), kLogOpenFlags | O_APPEND, 0666);
  if (fd < 0 && errno == ELOOP && noFollow) throw RuntimeError(LinkRefused(path));
  if (fd < 0 && errno == ELOOP && kalder::common::RefusesLogLink(path.c_str())) {
    throw RuntimeError(UntrustedLink(path));
  }
  if (fd < 0 && errno == ENXIO) throw RuntimeError(NotALog(path, "a FIFO"));
  if (fd < 0) throw RuntimeError(path + ": " + std::strerror(errno));
  LogTarget target;
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!known) throw RuntimeError(path + ": " + std::strerror(errno));
  RefuseUnlessLog(path, st);
  target.null = !S_ISREG(st.st_mode);
  return target;
}

void EmptyLogFile(const std::string& path) {
  const int fd = ::open(path.c_str(), kLogOpenFlags | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == ELOOP) throw RuntimeError(LinkRefused(path));
  if (fd < 0) throw RuntimeError(path + ": " + std::strerror(errno));
  ::close(fd);
}

FileState StatFile(const std::string& path) {
  struct stat st {};
  FileState state;
  if (::stat(path.c_str(), &st) != 0) return state;
  state.present = true;
  state.device = static_cast<std::uint64_t>(st.st_dev);
  state.inode = static_cast<std::uint64_t>(st.st_ino);
  state.size = static_cast<std::int64_t>(st.st_size);
  return state;
}

const char* SystemLeapList() { return "/usr/share/zoneinfo/leap-seconds.list"; }

SmallFile ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
  // Looked at before it is opened: a FIFO would block the open, a device never end.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return SmallFile::Missing;
  }
  if (!S_ISREG(st.st_mode)) return SmallFile::NotRegular;
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return SmallFile::TooLarge;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return SmallFile::Missing;
  }
  // The file may have grown since: read no more than the limit and one byte.
  text.assign(maxBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, &text[got], text.size() - got);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return SmallFile::Failed;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return got > maxBytes ? SmallFile::TooLarge : SmallFile::Read;
}

bool ReadSymbolicLink(const std::string& path, std::string& target) {
  char buffer[4096];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
  target.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

bool SomethingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string MakeSymbolicLink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str()) == 0 ? std::string() : std::strerror(errno);
}

bool RemoveFile(const std::string& path, std::string& error) {
  if (::unlink(path.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace kalder_tool

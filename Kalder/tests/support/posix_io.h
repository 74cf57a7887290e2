// POSIX-only helpers: draining a descriptor, a console listener, standard error
// pointed elsewhere.
#ifndef KALDER_TESTS_SUPPORT_POSIX_IO_H
#define KALDER_TESTS_SUPPORT_POSIX_IO_H

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalder_test {

// Everything that can be read from fd now (until end of file or EAGAIN).
inline std::string ReadAvailable(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// A Unix datagram socket bound at path, as a console viewer binds it; -1 if
// the bind fails.
inline int Listen(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Points standard error at fd (or closes it, for fd < 0) for its lifetime.
class StderrRedirect {
public:
  explicit StderrRedirect(int fd) : m_saved(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    if (fd >= 0) {
      dup2(fd, STDERR_FILENO);
    } else {
      close(STDERR_FILENO);
    }
  }
  ~StderrRedirect() {
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
  }
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;

private:
  int m_saved;
};

// Standard error to /dev/null for its lifetime.
class QuietStderr {
public:
  QuietStderr() : m_null(open("/dev/null", O_WRONLY | O_CLOEXEC)), m_redirect(m_null) {}
  ~QuietStderr() { close(m_null); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

private:
  int m_null;
  StderrRedirect m_redirect;
};

}  // namespace kalder_test

#endif

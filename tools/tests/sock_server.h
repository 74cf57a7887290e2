// A time daemon's end of chrony's SOCK refclock, for the tests: a datagram
// socket bound at a path, whose samples are taken without waiting, closed and
// bound again as a daemon that stops and starts.
#ifndef KALDER_TOOL_TESTS_SOCK_SERVER_H
#define KALDER_TOOL_TESTS_SOCK_SERVER_H

#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalder_test {

// chrony's struct sock_sample (refclock_sock.c), as the daemon reads it.
struct ChronySockSample {
  timeval tv;
  double offset;
  int pulse;
  int leap;
  int pad;
  int magic;
};

class SockServer {
public:
  // Bound at once, with mode (chronyd's socket is srwxr-xr-x).
  explicit SockServer(std::string path, mode_t mode = 0755) : m_path(std::move(path)), m_mode(mode) { Bind(); }
  ~SockServer() {
    Close();
    ::unlink(m_path.c_str());
  }
  SockServer(const SockServer&) = delete;
  SockServer& operator=(const SockServer&) = delete;

  // The daemon starts (again): a stale socket file goes first, as chronyd's does.
  bool Bind() {
    Close();
    ::unlink(m_path.c_str());
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    const bool bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::chmod(m_path.c_str(), m_mode);
    return bound;
  }
  // The daemon stops without removing its socket (killed): senders are refused.
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  // Every datagram waiting, and the sizes they had.
  std::vector<ChronySockSample> Take(std::vector<std::size_t>* sizes = nullptr) {
    std::vector<ChronySockSample> samples;
    for (;;) {
      ChronySockSample s {};
      char extra[64];
      iovec parts[2] = {{&s, sizeof s}, {extra, sizeof extra}};
      msghdr message {};
      message.msg_iov = parts;
      message.msg_iovlen = 2;
      const ssize_t n = m_fd >= 0 ? ::recvmsg(m_fd, &message, MSG_DONTWAIT) : -1;
      if (n < 0) return samples;
      if (sizes != nullptr) sizes->push_back(static_cast<std::size_t>(n));
      samples.push_back(s);
    }
  }

  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
  mode_t m_mode;
  int m_fd = -1;
};

}  // namespace kalder_test

#endif

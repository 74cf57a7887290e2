#include "system/sink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "cli/cli.h"
#include "system/source.h"
#include "system/posix/termios_speed.h"
#include "system/stop.h"

namespace kalder_tool {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// How long the end waits for a device whose queue does not move.
constexpr int kDrainPatienceMs = 3000;

class TerminalSink final : public Sink {
public:
  TerminalSink(const std::string& path, long baud)
      : m_name(path + " at " + std::to_string(baud) + " baud") {
    speed_t speed = B0;
    if (!TermiosSpeed(baud, speed)) throw UsageError("--baud: unsupported speed " + std::to_string(baud));
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) throw RuntimeError(Errno(path));
    if (::tcgetattr(m_fd, &m_saved) != 0) {
      const std::string message = Errno(path + ": reading settings");
      ::close(m_fd);
      throw RuntimeError(message);
    }
    termios raw = m_saved;
    ::cfmakeraw(&raw);
    raw.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    raw.c_cflag |= CS8 | CREAD | CLOCAL;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (::cfsetispeed(&raw, speed) != 0 || ::cfsetospeed(&raw, speed) != 0 ||
        ::tcsetattr(m_fd, TCSANOW, &raw) != 0) {
      const std::string message = Errno(path + ": setting " + std::to_string(baud) + " baud");
      ::close(m_fd);
      throw RuntimeError(message);
    }
  }
  ~TerminalSink() override { Close(); }

  bool Serve(int timeoutMs) override { return WaitUnlessStopped(timeoutMs); }
  SendStatus Send(const char* data, std::size_t length) override {
    return WriteAll(m_fd, data, length, m_name);
  }
  void Finish() override {
    Drain();
    Close();
  }
  std::string Describe() const override { return m_name; }

private:
  // A UART sends what it holds (CLOCAL: no carrier to wait for). Watched rather
  // than tcdrain()ed, so that a stop signal or a queue that stopped moving ends
  // the wait.
  void Drain() {
    int last = -1;
    for (int still = 0; still < kDrainPatienceMs; still += 10) {
      int queued = 0;
      if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued == 0) return;
      if (queued != last) still = 0;
      last = queued;
      if (!WaitUnlessStopped(10)) return;
    }
  }

  void Close() {
    if (m_fd < 0) return;
    ::tcsetattr(m_fd, TCSANOW, &m_saved);
    ::close(m_fd);
    m_fd = -1;
  }

  int m_fd = -1;
  termios m_saved {};
  std::string m_name;
};

// A FIFO opened for writing only once a reader has it open: a non-blocking open
// fails with ENXIO until then, so Serve tries again while it waits.
class FifoSink final : public Sink {
public:
  explicit FifoSink(std::string path) : m_path(std::move(path)) { TryOpen(); }
  ~FifoSink() override {
    if (m_fd >= 0) ::close(m_fd);
  }

  bool Serve(int timeoutMs) override {
    if (m_fd >= 0) return WaitUnlessStopped(timeoutMs);
    // Polling for the reader: a FIFO cannot tell a writer that one has come.
    for (int waited = 0;; waited += 20) {
      TryOpen();
      if (m_fd >= 0) return true;
      if (waited >= timeoutMs) return StopSignals::Received() == 0;
      if (!WaitUnlessStopped(std::min(20, timeoutMs - waited))) return false;
    }
  }
  bool HasReader() const override { return m_fd >= 0; }
  SendStatus Send(const char* data, std::size_t length) override {
    if (m_fd < 0) return SendStatus::Sent;  // --no-wait before any reader: lost, as on a line
    return WriteAll(m_fd, data, length, m_path);
  }
  void Finish() override {
    if (m_fd >= 0) ::close(m_fd);  // what the reader has not read stays in the pipe for it
    m_fd = -1;
  }
  std::string Describe() const override { return m_path; }
  std::uint64_t Readers() const override { return m_fd >= 0 || m_opened ? 1 : 0; }

private:
  void TryOpen() {
    if (m_fd >= 0) return;
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0 && errno != ENXIO) throw RuntimeError(Errno(m_path));
    if (m_fd >= 0) m_opened = true;
  }

  std::string m_path;
  int m_fd = -1;
  bool m_opened = false;
};

// --to -: standard output, as the user gave it (a file, a pipe, a terminal left
// as it is). It may be shared with other programs, so it stays blocking: each
// write waits (poll) until the descriptor takes bytes, and is at most a pipe's
// atomic size, which a writable pipe takes without blocking.
class StdoutSink final : public Sink {
public:
  bool Serve(int timeoutMs) override { return WaitUnlessStopped(timeoutMs); }
  SendStatus Send(const char* data, std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      if (StopSignals::Received() != 0) return SendStatus::Stopped;
      pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {StopSignals::WakeFd(), POLLIN, 0}};
      if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        throw RuntimeError(Errno(kName));
      }
      if (fds[0].revents == 0) continue;  // the stop signal: seen at the top
      const ssize_t n = ::write(STDOUT_FILENO, data + done, std::min<std::size_t>(length - done, PIPE_BUF));
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EPIPE || errno == EIO)) {
        return SendStatus::Closed;  // the reader left, the terminal hung up
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        throw RuntimeError(Errno(kName));  // a full disk, a file-size limit
      }
    }
    return SendStatus::Sent;
  }
  void Finish() override {}
  std::string Describe() const override { return kName; }
  std::uint64_t Readers() const override { return 1; }

private:
  static constexpr const char* kName = "standard output";
};

}  // namespace

bool WaitUnlessStopped(int timeoutMs) {
  if (StopSignals::Received() != 0) return false;
  pollfd fd = {StopSignals::WakeFd(), POLLIN, 0};
  const int ready = ::poll(&fd, fd.fd >= 0 ? 1 : 0, timeoutMs < 0 ? 0 : timeoutMs);
  (void)ready;  // EINTR: a signal, looked at below
  return StopSignals::Received() == 0;
}

SendStatus WriteAll(int fd, const char* data, std::size_t length, const std::string& name) {
  std::size_t done = 0;
  while (done < length) {
    if (StopSignals::Received() != 0) return SendStatus::Stopped;
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EPIPE || errno == EIO)) return SendStatus::Closed;
    if (n < 0 && errno != EAGAIN) throw RuntimeError(Errno(name));
    pollfd fds[2] = {{fd, POLLOUT, 0}, {StopSignals::WakeFd(), POLLIN, 0}};
    if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) throw RuntimeError(Errno(name));
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0 && (fds[0].revents & POLLOUT) == 0) {
      return SendStatus::Closed;
    }
  }
  return SendStatus::Sent;
}

std::unique_ptr<Sink> OpenDeviceSink(const std::string& path, long baud) {
  if (path == "-") return std::make_unique<StdoutSink>();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw RuntimeError(Errno(path));
  if (S_ISFIFO(st.st_mode)) return std::make_unique<FifoSink>(path);
  if (S_ISCHR(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw RuntimeError(Errno(path));
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    if (terminal) return std::make_unique<TerminalSink>(path, baud);
  }
  throw RuntimeError(path + ": not a terminal device or FIFO");
}

}  // namespace kalder_tool

#include "system/pseudo_terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

// How long the end waits for a reader that stopped reading.
constexpr int kDrainPatienceMs = 3000;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool ReadLink(const std::string& path, std::string& target) {
  char buffer[4096];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
  target.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

class PtySink final : public Sink {
public:
  PtySink(const std::string& link, long baud) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0) throw RuntimeError(Errno("new pseudo-terminal"));
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
      const std::string message = Errno("new pseudo-terminal");
      ::close(m_master);
      throw RuntimeError(message);
    }
    m_slave = name;
    try {
      SetUp(baud);
      if (!link.empty()) MakeLink(link);
    } catch (...) {
      ::close(m_master);
      throw;
    }
  }
  ~PtySink() override { Close(); }

  std::string Address() const override { return m_slave; }
  std::string Describe() const override { return m_link.empty() ? m_slave : m_slave + " (" + m_link + ")"; }
  std::uint64_t Readers() const override { return m_readers; }
  bool HasReader() const override { return m_reading; }

  bool Serve(int timeoutMs) override {
    // POLLHUP is a state, not an event: look at it every 20 ms while waiting.
    for (int waited = 0;;) {
      Look();
      const int step = std::min(20, timeoutMs - waited);
      if (step <= 0) return StopSignals::Received() == 0;
      if (!WaitUnlessStopped(step)) return false;
      waited += step;
    }
  }

  SendStatus Send(const char* data, std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      if (StopSignals::Received() != 0) return SendStatus::Stopped;
      Look();
      if (!m_reading) return SendStatus::Sent;  // nobody on the line
      const ssize_t n = ::write(m_master, data + done, length - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EIO) throw RuntimeError(Errno(m_slave));
      // The reader is slow (or gone: Look sees it on the next turn).
      pollfd fds[2] = {{m_master, POLLOUT, 0}, {StopSignals::WakeFd(), POLLIN, 0}};
      if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, 20) < 0 && errno != EINTR) throw RuntimeError(Errno(m_slave));
    }
    return SendStatus::Sent;
  }

  void Finish() override {
    Look();
    if (m_reading) Drain();
    Close();
  }

private:
  void SetUp(long baud) {
    // Raw once, through our own opening; the settings stay with the terminal for
    // every reader. Closing it arms POLLHUP until a reader comes.
    const int fd = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw RuntimeError(Errno(m_slave));
    termios raw {};
    speed_t speed = B4800;
    TermiosSpeed(baud, speed);
    bool ok = ::tcgetattr(fd, &raw) == 0;
    if (ok) {
      ::cfmakeraw(&raw);
      raw.c_cflag |= CS8 | CREAD | CLOCAL;
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::cfsetispeed(&raw, speed);
      ::cfsetospeed(&raw, speed);
      ok = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    }
    const std::string message = ok ? std::string() : Errno(m_slave + ": raw mode");
    ::close(fd);
    if (!ok) throw RuntimeError(message);
  }

  void MakeLink(const std::string& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
      std::string target;
      const bool ours = S_ISLNK(st.st_mode) && ReadLink(link, target) &&
                        target.compare(0, 9, "/dev/pts/") == 0 &&
                        (target == m_slave || ::access(target.c_str(), F_OK) != 0);
      if (!ours) throw RuntimeError("--link: " + link + " exists and is not a stale link to a pseudo-terminal");
      if (::unlink(link.c_str()) != 0) throw RuntimeError(Errno("--link: " + link));
    }
    if (::symlink(m_slave.c_str(), link.c_str()) != 0) throw RuntimeError(Errno("--link: " + link));
    m_link = link;
  }

  // Whether a reader has the slave open now; a reader that left has its unread
  // bytes thrown away.
  void Look() {
    pollfd fd = {m_master, 0, 0};
    const bool hungUp = ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP) != 0;
    if (!hungUp && !m_reading) {
      m_reading = true;
      ++m_readers;
    } else if (hungUp && m_reading) {
      m_reading = false;
      const int slave = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);  // and POLLHUP is armed again
      }
    }
  }

  // Closing the master throws away what the reader has not read: wait until the
  // slave's input is empty, or has not moved for kDrainPatienceMs.
  void Drain() {
    const int slave = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
      // Held exclusively by its reader (TIOCEXCL): give it a moment instead.
      WaitUnlessStopped(500);
      return;
    }
    // Bytes just written may still be on their way into the slave's queue (the
    // kernel moves them in a work item): empty means empty three times running.
    int last = -1, still = 0, empty = 0;
    while (empty < 3) {
      int queued = 0;
      if (::ioctl(slave, FIONREAD, &queued) != 0) break;
      empty = queued == 0 ? empty + 1 : 0;
      still = queued != 0 && queued == last ? still + 10 : 0;
      last = queued;
      if (still >= kDrainPatienceMs || !WaitUnlessStopped(10)) break;
    }
    ::close(slave);
  }

  void Close() {
    if (m_master >= 0) ::close(m_master);  // the reader sees the line hang up
    m_master = -1;
    std::string target;
    if (!m_link.empty() && ReadLink(m_link, target) && target == m_slave) ::unlink(m_link.c_str());
    m_link.clear();
  }

  int m_master = -1;
  std::string m_slave;
  std::string m_link;
  bool m_reading = false;
  std::uint64_t m_readers = 0;
};

}  // namespace

std::unique_ptr<Sink> OpenPtySink(const std::string& link, long baud) {
  return std::make_unique<PtySink>(link, baud);
}

}  // namespace kalder_tool

#include "system/source.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "cli/cli.h"
#include "system/net.h"
#include "system/posix/termios_speed.h"
#include "system/stop.h"

namespace kalder_tool {
namespace {

struct BaudEntry {
  long baud;
  speed_t speed;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

bool SpeedFor(long baud, speed_t& speed) {
  for (const auto& e : kBauds) {
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

class FdSource : public ByteSource {
public:
  FdSource(int fd, bool owned, std::string name, bool live)
      : m_fd(fd), m_owned(owned), m_live(live), m_name(std::move(name)) {}
  ~FdSource() override {
    if (m_owned) ::close(m_fd);
  }
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;

  ReadResult Read(unsigned char* buffer, std::size_t capacity, int timeoutMs) override {
    for (;;) {
      if (StopSignals::Received() != 0) return {ReadStatus::Stopped, 0};
      pollfd fds[2] = {{m_fd, POLLIN, 0}, {StopSignals::WakeFd(), POLLIN, 0}};
      const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
      const int ready = ::poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw RuntimeError(Errno(m_name));
      }
      if (ready == 0) return {ReadStatus::Idle, 0};
      if (count == 2 && fds[1].revents != 0) return {ReadStatus::Stopped, 0};
      if (fds[0].revents == 0) continue;
      const ssize_t n = ::read(m_fd, buffer, capacity);
      if (n > 0) return {ReadStatus::Data, static_cast<std::size_t>(n)};
      if (n == 0) return {ReadStatus::End, 0};
      if (errno == EINTR || errno == EAGAIN) continue;
      // A terminal whose other side went away (USB unplugged, pty master closed).
      if (errno == EIO && ::isatty(m_fd)) return {ReadStatus::End, 0};
      throw RuntimeError(Errno(m_name));
    }
  }
  std::string Describe() const override { return m_name; }
  bool Live() const override { return m_live; }

protected:
  int m_fd;

private:
  bool m_owned;
  bool m_live;
  std::string m_name;
};

// A terminal device in raw 8N1 at the chosen speed; the settings it had are put
// back when the source is destroyed, on every way out of the monitor.
class SerialSource final : public FdSource {
public:
  SerialSource(int fd, const std::string& path, long baud)
      : FdSource(fd, true, path + " at " + std::to_string(baud) + " baud", true) {
    speed_t speed = B0;
    if (!SpeedFor(baud, speed)) throw UsageError("--baud: unsupported speed " + std::to_string(baud));
    // Ours alone for the run: the lock keeps out every other monitor (root
    // included, whom TIOCEXCL does not stop), TIOCEXCL any other program's open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) throw RuntimeError(path + ": device busy");
      throw RuntimeError(Errno(path + ": locking"));
    }
    if (::ioctl(fd, TIOCEXCL) == 0) m_exclusive = true;
    if (::tcgetattr(fd, &m_saved) != 0) throw RuntimeError(Errno(path + ": reading settings"));
    // Our own controlling terminal keeps its signal keys: Ctrl-C must still stop us.
    const pid_t session = ::getsid(0);
    const bool controlling = session > 0 && ::tcgetsid(fd) == session;
    termios raw = m_saved;
    ::cfmakeraw(&raw);  // no echo, no line editing, no CR/LF mapping, 8 bits
    if (controlling) raw.c_lflag |= ISIG;
    raw.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    raw.c_cflag |= CS8 | CREAD | CLOCAL;  // 8N1; ignore modem lines
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::cfsetispeed(&raw, speed) != 0 || ::cfsetospeed(&raw, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &raw) != 0) {
      throw RuntimeError(Errno(path + ": setting " + std::to_string(baud) + " baud"));
    }
    m_restore = true;
    // tcsetattr succeeds when any one change took: check the speed really did.
    termios now {};
    if (::tcgetattr(fd, &now) != 0 || ::cfgetispeed(&now) != speed ||
        ::cfgetospeed(&now) != speed) {
      Restore();
      throw RuntimeError(path + ": the device refused " + std::to_string(baud) + " baud");
    }
  }
  ~SerialSource() override {
    Restore();
    if (m_exclusive) ::ioctl(m_fd, TIOCNXCL);
  }

private:
  void Restore() {
    if (m_restore) ::tcsetattr(m_fd, TCSANOW, &m_saved);
    m_restore = false;
  }

  termios m_saved {};
  bool m_restore = false;
  bool m_exclusive = false;
};

// Standard input, once: see SourceLooksLive.
bool StdinLooksLive() {
  static const bool live = [] {
    struct stat in {};
    if (::fstat(STDIN_FILENO, &in) != 0) return true;
    if (S_ISREG(in.st_mode)) return false;
    if (!S_ISFIFO(in.st_mode)) return true;  // a terminal, a socket, a device
    // A receiver sends a few hundred bytes a second; cat fills the pipe at once.
    constexpr int kFirstDataMs = 200;
    constexpr int kSettleMs = 20;
    constexpr int kCaptureBytes = 8192;
    pollfd in_poll {STDIN_FILENO, POLLIN, 0};
    if (::poll(&in_poll, 1, kFirstDataMs) <= 0) return true;  // nothing yet: between epochs
    if ((in_poll.revents & POLLHUP) == 0) {
      ::poll(nullptr, 0, kSettleMs);
      in_poll.revents = 0;
      ::poll(&in_poll, 1, 0);
    }
    int waiting = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting >= kCaptureBytes) return false;
    return (in_poll.revents & POLLHUP) == 0;  // a writer that left wrote what it had
  }();
  return live;
}

}  // namespace

bool SourceLooksLive(const char* path) {
  if (path == nullptr) return false;
  if (IsNetAddress(path)) return true;
  if (std::strcmp(path, "-") == 0) return StdinLooksLive();
  struct stat st {};
  return ::stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

bool SupportedBaud(long baud) {
  speed_t speed = B0;
  return SpeedFor(baud, speed);
}

bool TermiosSpeed(long baud, speed_t& speed) { return SpeedFor(baud, speed); }

std::unique_ptr<ByteSource> OpenSource(const char* path, long baud) {
  if (path == nullptr) return OpenSampleSource();
  if (IsNetAddress(path)) return OpenNetSource(path);  // tcp:HOST:PORT, udp:[HOST]:PORT
  if (std::strcmp(path, "-") == 0) {
    // A file redirected to standard input is a capture like any other.
    struct stat in {};
    const bool live = ::fstat(STDIN_FILENO, &in) != 0 || !S_ISREG(in.st_mode);
    return std::make_unique<FdSource>(STDIN_FILENO, false, "standard input", live);
  }
  struct stat st {};
  if (::stat(path, &st) != 0) throw RuntimeError(Errno(path));
  if (S_ISDIR(st.st_mode)) throw RuntimeError(std::string(path) + ": is a directory");
  if (S_ISCHR(st.st_mode)) {
    // Non-blocking open: a serial port without carrier must not hang here.
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EBUSY) throw RuntimeError(std::string(path) + ": device busy");
    if (fd < 0) throw RuntimeError(Errno(path));
    if (!::isatty(fd)) return std::make_unique<FdSource>(fd, true, path, true);  // /dev/zero and such
    // From here the source owns fd: its base closes it also when the settings fail.
    auto serial = std::make_unique<SerialSource>(fd, path, baud);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return serial;
  }
  if (S_ISFIFO(st.st_mode)) {
    // Opened without waiting for a writer: until one has come and gone, poll()
    // reports nothing, so the read loop waits for the writer's data, its close
    // (end of input) or a stop signal, all in one place.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw RuntimeError(Errno(path));
    return std::make_unique<FdSource>(fd, true, path, true);
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RuntimeError(Errno(path));
  return std::make_unique<FdSource>(fd, true, path, false);
}

}  // namespace kalder_tool

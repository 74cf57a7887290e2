#include "system/refclock_socket.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "system/posix/user_name.h"

namespace kalder_tool {
namespace {

// chrony's struct sock_sample, field for field.
struct ChronySample {
  timeval tv;
  double offset;
  int pulse;
  int leap;
  int pad;
  int magic;
};
static_assert(offsetof(ChronySample, tv) == 0, "tv first");
static_assert(offsetof(ChronySample, offset) == sizeof(timeval), "the offset right after tv");
static_assert(offsetof(ChronySample, pulse) == sizeof(timeval) + sizeof(double), "then the ints");
static_assert(offsetof(ChronySample, magic) == sizeof(timeval) + sizeof(double) + 3 * sizeof(int), "magic last");
static_assert(sizeof(ChronySample) == sizeof(timeval) + sizeof(double) + 4 * sizeof(int),
              "no padding but the struct's own");
static_assert(sizeof(timeval) != 16 || sizeof(ChronySample) == 40, "the 40 bytes of 64-bit Linux");

// "srwxr-xr-x", as ls shows it.
std::string ModeText(mode_t mode) {
  std::string text = S_ISSOCK(mode) ? "s" : S_ISDIR(mode) ? "d" : S_ISLNK(mode) ? "l" : S_ISREG(mode) ? "-" : "?";
  const char* const kBits = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) text += (mode & (0400u >> i)) != 0 ? kBits[i] : '-';
  return text;
}

}  // namespace

const char* RefclockSocketUnsupported() { return nullptr; }

SockResult RefclockSocket::Outcome(int error) {
  switch (error) {
    case ENOENT:
    case ECONNREFUSED:
    case ENOTCONN:  // a send after the one that found the daemon gone
      Close();
      return SockResult::NoServer;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ENOBUFS:
      return SockResult::Full;
    case EACCES:
    case EPERM:
      m_error = std::strerror(error);
      Close();
      return SockResult::Denied;
    default:
      m_error = std::strerror(error);
      Close();
      return SockResult::Failed;
  }
}

SockResult RefclockSocket::Connect() {
  Close();
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (m_path.empty() || m_path.size() >= sizeof address.sun_path) {
    m_error = "the path is longer than a socket's name may be";
    return SockResult::Failed;
  }
  std::memcpy(address.sun_path, m_path.data(), m_path.size());
  m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return Outcome(errno);
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Outcome(errno);
  return SockResult::Sent;
}

SockResult RefclockSocket::Send(const SockSample& sample) {
  if (m_fd < 0) return SockResult::NoServer;
  ChronySample s {};
  s.tv.tv_sec = static_cast<time_t>(sample.seconds);
  s.tv.tv_usec = static_cast<suseconds_t>(sample.microseconds);
  s.offset = sample.offset;
  s.pulse = sample.pulse;
  s.leap = sample.leap;
  s.magic = static_cast<int>(kSockMagic);
  for (;;) {
    const ssize_t n = ::send(m_fd, &s, sizeof s, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(sizeof s)) return SockResult::Sent;
    if (n < 0 && errno == EINTR) continue;
    return Outcome(n < 0 ? errno : EMSGSIZE);
  }
}

void RefclockSocket::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

std::string RefclockSocket::DescribePath() const {
  struct stat st {};
  if (::lstat(m_path.c_str(), &st) != 0) return std::strerror(errno);
  const char* kind = S_ISSOCK(st.st_mode) ? "a socket" : S_ISDIR(st.st_mode) ? "a directory" : "no socket";
  return std::string(kind) + " of " + UserName(st.st_uid) + ", mode " + ModeText(st.st_mode);
}

}  // namespace kalder_tool

#include "system/console_socket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "cli/cli.h"
#include "system/posix/descriptor.h"

namespace kalder_tool {
namespace {

// Datagrams taken at once, and the most of one that is shown: the library's
// lines are at most about 9 KB; a longer datagram is shown cut.
constexpr unsigned kBatch = 64;
constexpr std::size_t kDatagramMax = 65536;

bool Address(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

class PosixConsoleSocket final : public ConsoleSocket {
public:
  PosixConsoleSocket(int fd, std::string path, ino_t inode)
      : m_fd(fd), m_path(std::move(path)), m_inode(inode), m_data(new char[kBatch * kDatagramMax]) {}
  ~PosixConsoleSocket() override { ::close(m_fd); }

  Waitable ForReading() const override { return {m_fd, WaitKind::Descriptor}; }

  std::size_t Take(const ConsoleDatagramHandler& each) override {
    for (unsigned i = 0; i < kBatch; ++i) {
      m_iov[i] = {Data(i), kDatagramMax};
      msghdr& h = m_messages[i].msg_hdr;
      h = msghdr{};
      h.msg_iov = &m_iov[i];
      h.msg_iovlen = 1;
      h.msg_control = m_control[i].bytes;
      h.msg_controllen = sizeof m_control[i].bytes;
    }
    int got = 0;
    do {
      got = ::recvmmsg(m_fd, m_messages, kBatch, MSG_DONTWAIT, nullptr);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      throw RuntimeError("receive: " + ErrorText(errno));
    }
    for (int i = 0; i < got; ++i) {
      msghdr& h = m_messages[i].msg_hdr;
      ConsoleDatagram d;
      for (cmsghdr* cm = CMSG_FIRSTHDR(&h); cm != nullptr; cm = CMSG_NXTHDR(&h, cm)) {
        if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_CREDENTIALS) {
          ucred cred {};
          std::memcpy(&cred, CMSG_DATA(cm), sizeof cred);
          d.pid = cred.pid;
          d.uid = static_cast<unsigned>(cred.uid);
        }
      }
      d.data = Data(static_cast<unsigned>(i));
      d.length = m_messages[i].msg_len;
      d.cut = (h.msg_flags & MSG_TRUNC) != 0;
      each(d);
    }
    return static_cast<std::size_t>(got);
  }

  void RemoveFile() override {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode) ::unlink(m_path.c_str());
  }

private:
  char* Data(unsigned i) { return m_data.get() + i * kDatagramMax; }

  int m_fd;
  std::string m_path;
  ino_t m_inode;
  mmsghdr m_messages[kBatch] = {};
  iovec m_iov[kBatch] = {};
  struct Control {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(ucred))];
  };
  Control m_control[kBatch] = {};
  std::unique_ptr<char[]> m_data;  // kBatch buffers of kDatagramMax, 4 MiB
};

}  // namespace

bool SystemHasConsoleSocket() { return true; }

unsigned ConsoleUser() { return static_cast<unsigned>(::getuid()); }

SocketFileCheck LookAtSocketFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? SocketFileCheck{SocketFile::Missing, {}} : SocketFileCheck{SocketFile::Unknown, ErrorText(errno)};
  }
  if (!S_ISSOCK(st.st_mode)) return {SocketFile::NotSocket, {}};
  if (st.st_uid != ::getuid()) return {SocketFile::OtherUser, {}};
  sockaddr_un addr {};
  if (!Address(path, addr)) return {SocketFile::Unknown, "path too long"};
  const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return {SocketFile::Unknown, ErrorText(errno)};
  const int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int error = errno;
  ::close(probe);
  if (r == 0) return {SocketFile::Listening, {}};
  if (error == ECONNREFUSED) return {SocketFile::Stale, {}};
  if (error == EPROTOTYPE) return {SocketFile::OtherKind, {}};
  return {SocketFile::Unknown, ErrorText(error)};
}

bool RemoveSocketFile(const std::string& path, std::string& error) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = ErrorText(errno);
  return false;
}

std::unique_ptr<ConsoleSocket> ConsoleSocket::Bind(const std::string& path, bool& inUse) {
  inUse = false;
  sockaddr_un addr {};
  if (!Address(path, addr)) throw RuntimeError(path + ": path too long");
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw RuntimeError("socket: " + ErrorText(errno));
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  // The library's lines wait at most 100 ms for room: a big queue loses fewer.
  const int size = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE) {
      inUse = true;
      return nullptr;
    }
    throw RuntimeError(path + ": " + ErrorText(error));
  }
  struct stat st {};
  const ino_t inode = ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  return std::make_unique<PosixConsoleSocket>(fd, path, inode);
}

}  // namespace kalder_tool

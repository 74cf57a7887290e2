#include "platform/posix/console_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kalder::platform::posix {
namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Fills target's address with path; false when it does not fit sun_path.
bool SetAddress(ConsoleTarget& target, const std::string& path) noexcept {
  if (path.empty() || path.size() >= sizeof target.address.sun_path) return false;
  target.address.sun_family = AF_UNIX;
  std::memcpy(target.address.sun_path, path.c_str(), path.size() + 1);
  target.addressLength =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// The socket every line is sent through: unbound (the kernel still hands a
// reader with SO_PASSCRED our process id), close-on-exec. Its send timeout is
// the bound of the one wait a line may do: a blocking send to a reader whose
// queue is full waits at most that long, and a signal ends the wait with EINTR
// even under SA_RESTART, because the timeout is finite.
int OpenSender() noexcept {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval wait{};
  wait.tv_sec = 0;
  wait.tv_usec = static_cast<suseconds_t>(kConsoleWaitMillis) * 1000;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void DefaultConsolePath(const char* runtimeDir, unsigned uid, std::string& directory,
                        std::string& socketPath) {
  if (IsAbsolute(runtimeDir)) {
    directory = runtimeDir;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    socketPath = (directory == "/" ? "" : directory) + "/kalder-console";
  } else {
    directory = "/tmp/kalder-" + std::to_string(uid);
    socketPath = directory + "/console";
  }
}

bool IsPrivateDirectory(const std::string& directory, unsigned uid) noexcept {
  struct stat st {};
  if (::lstat(directory.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    // The umask may take bits away, never add any: 0700 stays 0700 or less.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(directory.c_str(), &st) != 0) return false;
  }
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

ConsoleTarget ChooseConsole(const char* setting, const char* runtimeDir, unsigned uid) noexcept {
  ConsoleTarget target;
  if (setting != nullptr && std::strcmp(setting, "off") == 0) return target;
  if (setting != nullptr && std::strcmp(setting, "stderr") == 0) {
    target.kind = ConsoleKind::Stderr;
    return target;
  }
  try {
    std::string path;
    if (IsAbsolute(setting)) {
      path = setting;
    } else {
      std::string directory;
      DefaultConsolePath(runtimeDir, uid, directory, path);
      // A directory another user could write to may hold a socket of theirs,
      // which must never receive our lines.
      if (!IsPrivateDirectory(directory, uid)) return target;
    }
    if (!SetAddress(target, path)) return target;
  } catch (...) {
    return ConsoleTarget{};  // no memory for a path: no console
  }
  target.fd = OpenSender();
  if (target.fd >= 0) target.kind = ConsoleKind::Socket;
  return target;
}

const ConsoleTarget& ProcessConsole() noexcept {
  // Thread-safe initialisation; trivially destructible, so nothing runs at exit.
  // The environment is read once, here; a host that changes it while another of
  // its threads logs races with every getenv of its own as well.
  static const ConsoleTarget target =
      ChooseConsole(std::getenv("KALDER_CONSOLE"),    // NOLINT(concurrency-mt-unsafe)
                    std::getenv("XDG_RUNTIME_DIR"),   // NOLINT(concurrency-mt-unsafe)
                    static_cast<unsigned>(::getuid()));
  return target;
}

void SendConsoleDatagram(const ConsoleTarget& target, const char* bytes, std::size_t length,
                         const char* tail, std::size_t tailLength) {
  if (target.kind != ConsoleKind::Socket || target.fd < 0) return;
  iovec parts[2] = {{const_cast<char*>(bytes), length}, {const_cast<char*>(tail), tailLength}};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_un*>(&target.address);
  message.msg_namelen = target.addressLength;
  message.msg_iov = parts;
  message.msg_iovlen = tailLength > 0 ? 2 : 1;
  // Room in the reader's queue: sent at once. A full queue: one blocking send,
  // which waits for room for at most the socket's send timeout, or until a
  // signal. Anything else (no reader, no socket file) drops the line.
  if (::sendmsg(target.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return;
  (void)::sendmsg(target.fd, &message, MSG_NOSIGNAL);
}

}  // namespace kalder::platform::posix

#include "system/stream.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli.h"
#include "system/posix/descriptor.h"

namespace kalder_tool {
namespace {

PathKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return PathKind::File;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (S_ISFIFO(st.st_mode)) return PathKind::Fifo;
  if (S_ISCHR(st.st_mode)) return PathKind::Device;
  return PathKind::Other;
}

// Standard output a socket: sent to without waiting, never raising SIGPIPE.
class SocketOutput final : public DescriptorStream {
public:
  SocketOutput() : DescriptorStream(STDOUT_FILENO, false) {}
  IoResult Write(const void* data, std::size_t length) override {
    for (;;) {
      const ssize_t n = ::send(STDOUT_FILENO, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) return {Io::Done, static_cast<std::size_t>(n), {}};
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {Io::WouldBlock, 0, {}};
      if (errno == EPIPE || errno == ECONNRESET) return {Io::End, 0, {}};
      return {Io::Failed, 0, ErrorText(errno)};
    }
  }
};

}  // namespace

PathInfo LookAtPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {PathKind::Missing, ErrorText(errno)};
  return {KindOf(st), {}};
}

PathKind StandardInputKind() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return PathKind::Missing;
  return KindOf(st);
}

std::unique_ptr<Stream> OpenStandardInput() {
  // Shared with other processes: its flags stay as they are, and each read asks
  // first whether it would wait (a file never does).
  return std::make_unique<DescriptorStream>(STDIN_FILENO, false, StandardInputKind() != PathKind::File);
}

std::unique_ptr<Stream> OpenStandardOutput() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) == 0) {
    // A file never waits for a reader: written whole.
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return std::make_unique<DescriptorStream>(STDOUT_FILENO, false);
    if (S_ISSOCK(st.st_mode)) return std::make_unique<SocketOutput>();
  }
  // A pipe or terminal: opened again, non-blocking, so that standard output's
  // own flags (shared with other processes) stay as they are.
  const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return std::make_unique<DescriptorStream>(fd, true);
  return std::make_unique<DescriptorStream>(STDOUT_FILENO, false, true);
}

std::unique_ptr<Stream> OpenForReading(const std::string& path) {
  const PathInfo info = LookAtPath(path);
  if (info.kind == PathKind::Missing) throw RuntimeError(path + ": " + info.error);
  if (info.kind == PathKind::Directory) throw RuntimeError(path + ": is a directory");
  // Non-blocking: a FIFO is opened without waiting for its writer, and poll()
  // reports nothing until one has come and written or gone. A read before a
  // writer came would find the end: each read asks poll() first.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw RuntimeError(path + ": " + ErrorText(errno));
  return std::make_unique<DescriptorStream>(fd, true, info.kind == PathKind::Fifo);
}

std::unique_ptr<Stream> TryOpenFifoForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENXIO) return nullptr;  // no reader yet
  if (fd < 0) throw RuntimeError(path + ": " + ErrorText(errno));
#ifdef F_SETPIPE_SZ
  // Room for several of replay's pieces: while the reader takes one, the next
  // is read and cut (the default 64 KiB has it wait for the reader instead).
  // Refused above the system's limit: the FIFO is used as it is.
  ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
  return std::make_unique<DescriptorStream>(fd, true);
}

}  // namespace kalder_tool

#include "log/file_sink.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

#include "frame/signal_shield.h"

namespace kalder::detail {
namespace {

// O_NONBLOCK changes nothing for a regular file; for a FIFO without a reader it
// makes open() fail at once instead of stalling the host until one appears.
// O_NOCTTY: a terminal named as the log file never becomes our controlling tty.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// The umask applies, as for any file the host creates.
constexpr mode_t kFileMode = 0666;

int OpenRetrying(const std::string& path, int flags) {
  if (path.empty()) return -1;
  for (;;) {
    const int fd = ::open(path.c_str(), flags, kFileMode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void CloseQuietly(int fd) {
  // Linux releases the descriptor even when close() reports EINTR: never retry.
  ::close(fd);
}

}  // namespace

void TempFileWriter::SetFile(const char* fileName, const char* directory, bool append) {
  std::string path = directory != nullptr ? directory : "";
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  if (fileName != nullptr) path += fileName;
  m_strPath.swap(path);
  if (!append) Clear();
}

void TempFileWriter::Clear() {
  const int fd = OpenRetrying(m_strPath, kOpenFlags | O_TRUNC);
  if (fd >= 0) CloseQuietly(fd);
}

void TempFileWriter::Write(const std::string& line) {
  const int fd = OpenRetrying(m_strPath, kOpenFlags | O_APPEND);
  if (fd < 0) return;
  // One write() for the whole line: O_APPEND places it at the end atomically. Only
  // an interrupted or short write (a disk filling up) takes a second one.
  // A FIFO whose reader has gone, or a file at the process's size limit, would
  // raise a signal that ends the host.
  platform::SignalShield shield;
  const char* bytes = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, bytes, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::SignalShield::NoteWriteError(errno);
      break;  // ENOSPC, EFBIG, EPIPE, EIO, EAGAIN...: the line is lost, silently
    }
    if (n == 0) break;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
  CloseQuietly(fd);
}

}  // namespace kalder::detail

#include "platform/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_path.h"
#include "platform/posix/write_errors.h"
#include "platform/write_guard.h"

namespace kalder::platform {

const char kPathSeparator = '/';

namespace {

// O_NONBLOCK changes nothing for a regular file; for a FIFO without a reader it
// makes open() fail at once instead of stalling the host until one appears.
// O_NOCTTY: a terminal named as the log file never becomes our controlling tty.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// The umask applies, as for any file the host creates.
constexpr mode_t kFileMode = 0666;

int Open(const std::string& path, int flags) {
  if (path.empty()) return -1;
  return common::OpenLogPath(path.c_str(), flags, kFileMode);
}

void CloseQuietly(int fd) {
  // Linux releases the descriptor even when close() reports EINTR: never retry.
  ::close(fd);
}

// A line the file took only in part: the part is taken back, so that the file
// holds whole lines only and the next line starts a line of its own. Our bytes
// end where our descriptor's offset stands (O_APPEND moved it to the end before
// each write); they are cut off only while the file still ends there, so that a
// line another writer appended meanwhile is never cut instead.
void TakeBack(int fd, std::size_t written) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  struct stat st {};
  if (end < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != end) return;
  const off_t start = end - static_cast<off_t>(written);
  if (start < 0) return;
  while (::ftruncate(fd, start) != 0 && errno == EINTR) {
  }
}

// The same after a short pwrite, which leaves the offset where it was: our bytes
// are the file's last ones unless another writer appended since, which shows in
// the bytes themselves. They are read through a second descriptor (ours is
// write-only); a file we may not read keeps the part.
void TakeBackAtEnd(int fd, const char* bytes, std::size_t written) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t start = st.st_size - static_cast<off_t>(written);
  if (start < 0) return;
  char self[32];
  (void)std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const int reader = ::open(self, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (reader < 0) return;
  const std::unique_ptr<char[]> tail(new (std::nothrow) char[written]);
  const bool ours = tail != nullptr &&
                    ::pread(reader, tail.get(), written, start) == static_cast<ssize_t>(written) &&
                    std::memcmp(tail.get(), bytes, written) == 0;
  ::close(reader);
  if (!ours) return;
  while (::ftruncate(fd, start) != 0 && errno == EINTR) {
  }
}

// The line in one pwrite at the end of the file. On Linux pwrite on a descriptor
// opened with O_APPEND appends whatever the offset says, as write does, but on a
// pipe, FIFO or terminal it fails with ESPIPE before anything is written, where
// write would raise SIGPIPE once the reader has gone: so it can raise no signal
// but SIGXFSZ. False (nothing written) when the descriptor takes no pwrite.
bool AppendUnguarded(int fd, const char* bytes, std::size_t length) {
#ifndef __linux__
  // Elsewhere POSIX's rule holds, pwrite writes at the offset given.
  return false;
#endif
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = ::pwrite(fd, bytes + written, length - written, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ESPIPE && written == 0) return false;
      break;  // ENOSPC, EFBIG (the file system's largest file), EIO...: lost, silently
    }
    if (n == 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written > 0 && written < length) TakeBackAtEnd(fd, bytes, written);
  return true;
}

// One write() for the whole line: O_APPEND places it at the end atomically. Only
// an interrupted or short write (a disk filling up) takes a second one. The
// caller holds the write guard: a FIFO whose reader has gone, or a file at the
// process's size limit, would raise a signal that ends the host.
void AppendGuarded(int fd, const char* bytes, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(fd, bytes + written, length - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      posix::NoteWriteError(errno);
      break;  // ENOSPC, EFBIG, EPIPE, EIO, EAGAIN...: the line is lost, silently
    }
    if (n == 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written > 0 && written < length) TakeBack(fd, written);
}

}  // namespace

void TruncateFile(const std::string& path) {
  const int fd = Open(path, kOpenFlags | O_TRUNC);
  if (fd >= 0) CloseQuietly(fd);
}

void AppendLine(const std::string& path, const char* bytes, std::size_t length) {
  const int fd = Open(path, kOpenFlags | O_APPEND);
  if (fd < 0) return;
  // The usual line: no file-size limit, a file that takes pwrite. No signal can
  // arise, and the line costs no signal mask. (Inside a guard the mask is set
  // already and costs nothing more.)
  if (posix::InsideWriteGuard() || !posix::NoFileSizeLimit() ||
      !AppendUnguarded(fd, bytes, length)) {
    WriteGuard guard;
    AppendGuarded(fd, bytes, length);
  }
  CloseQuietly(fd);
}

}  // namespace kalder::platform

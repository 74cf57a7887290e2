#include "platform/posix/stderr_console.h"

#include <cerrno>
#include <climits>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_errors.h"
#include "platform/write_guard.h"

namespace kalder::platform::posix {
namespace {

// How long one line may wait for a pipe or socket reader to make room. The log
// must not stall its host behind a reader that has stopped reading.
constexpr int kPipeWaitMillis = 100;

bool WaitWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    const int r = poll(&p, 1, kPipeWaitMillis);
    if (r > 0) return (p.revents & POLLOUT) != 0;
    if (r == 0 || errno != EINTR) return false;
  }
}

// Writes all bytes, retrying on EINTR and partial writes. For a pipe or socket,
// each write is at most PIPE_BUF bytes and waits (bounded) for room first: a write
// of up to PIPE_BUF bytes to a pipe with room never blocks, and is never split
// between two writers.
void WriteAll(int fd, const char* bytes, std::size_t length, bool pipeLike) {
  while (length > 0) {
    std::size_t chunk = length;
    if (pipeLike) {
      if (chunk > PIPE_BUF) chunk = PIPE_BUF;
      if (!WaitWritable(fd)) return;
    }
    const ssize_t n = ::write(fd, bytes, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      NoteWriteError(errno);
      return;
    }
    if (n == 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void WriteConsoleBytes(const char* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return;
  constexpr int fd = STDERR_FILENO;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;  // closed: nothing to do
  const bool pipeLike = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  // A pipe's reader may have gone (SIGPIPE); a file may be at the process's size
  // limit (SIGXFSZ).
  WriteGuard guard;
  WriteAll(fd, bytes, length, pipeLike);
}

}  // namespace kalder::platform::posix

#include "frame/console.h"

#include "frame/signal_shield.h"

#include <cerrno>
#include <climits>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalder::platform {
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
      SignalShield::NoteWriteError(errno);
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
  SignalShield shield;
  WriteAll(fd, bytes, length, pipeLike);
}

void WriteConsoleLine(const char16_t* text, std::size_t units) {
  if (text == nullptr || units == 0) return;
  // At most 3 UTF-8 bytes per UTF-16 unit (a surrogate pair, two units, takes 4).
  constexpr std::size_t kMaxUnits = 3000;
  char buffer[kMaxUnits * 3];
  std::size_t out = 0;
  if (units > kMaxUnits) units = kMaxUnits;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      buffer[out++] = static_cast<char>(c);
    } else if (c < 0x800) {
      buffer[out++] = static_cast<char>(0xC0 | (c >> 6));
      buffer[out++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buffer[out++] = static_cast<char>(0xE0 | (c >> 12));
      buffer[out++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[out++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buffer[out++] = static_cast<char>(0xF0 | (c >> 18));
      buffer[out++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buffer[out++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[out++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  WriteConsoleBytes(buffer, out);
}

}  // namespace kalder::platform

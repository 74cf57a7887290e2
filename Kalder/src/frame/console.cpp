#include "frame/console.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalder::platform {
namespace {

// How long one line may wait for a pipe or socket reader to make room. The log
// must not stall its host behind a reader that has stopped reading.
constexpr int kPipeWaitMillis = 100;

// SIGPIPE is blocked for this thread while the guard lives. A SIGPIPE that our
// own write raises is then taken off the pending set before the mask is restored,
// so the host's disposition (which by default ends the process) never sees it.
class SigpipeGuard {
public:
  SigpipeGuard() noexcept {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    m_active = pthread_sigmask(SIG_BLOCK, &pipeSet, &m_oldMask) == 0;
  }
  ~SigpipeGuard() {
    if (!m_active) return;
    if (m_raised && !m_wasPending) {
      sigset_t pipeSet;
      sigemptyset(&pipeSet);
      sigaddset(&pipeSet, SIGPIPE);
      const timespec zero{0, 0};
      while (sigtimedwait(&pipeSet, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  void NoteBrokenPipe() noexcept { m_raised = true; }

private:
  sigset_t m_oldMask{};
  bool m_active = false;
  bool m_wasPending = false;
  bool m_raised = false;
};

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
void WriteAll(int fd, const char* bytes, std::size_t length, bool pipeLike,
              SigpipeGuard* guard) {
  while (length > 0) {
    std::size_t chunk = length;
    if (pipeLike) {
      if (chunk > PIPE_BUF) chunk = PIPE_BUF;
      if (!WaitWritable(fd)) return;
    }
    const ssize_t n = ::write(fd, bytes, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && guard != nullptr) guard->NoteBrokenPipe();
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
  if (!pipeLike) {
    // Files, terminals, /dev/null: no reader can vanish, no SIGPIPE can come.
    WriteAll(fd, bytes, length, false, nullptr);
    return;
  }
  SigpipeGuard guard;
  WriteAll(fd, bytes, length, true, &guard);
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

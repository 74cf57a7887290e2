#include "system/stop.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kalder_tool {
namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_pipe[2] = {-1, -1};
// A closed terminal or ssh session (SIGHUP) and Ctrl-\ (SIGQUIT) stop the run as
// Ctrl-C does: the port's settings are put back and the summary printed.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_old[sizeof kStopSignals / sizeof kStopSignals[0]] {};
// Signals a failed write raises: a reader that went away (kalder monitor | head)
// and a file-size limit (ulimit -f) on an output. Each is a write error to
// handle, not a reason to die with the serial port left in raw mode.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
struct sigaction g_oldWrite[sizeof kWriteSignals / sizeof kWriteSignals[0]] {};

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;  // the handler must not disturb the code it interrupted
  g_signal = signal;
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  g_signal = 0;
  if (::pipe(g_pipe) == 0) {
    for (int fd : g_pipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_pipe[0] = g_pipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call must come back with EINTR
  for (std::size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
    ::sigaction(kStopSignals[i], &action, &g_old[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < sizeof kWriteSignals / sizeof kWriteSignals[0]; ++i) {
    ::sigaction(kWriteSignals[i], &ignore, &g_oldWrite[i]);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
    ::sigaction(kStopSignals[i], &g_old[i], nullptr);
  }
  for (std::size_t i = 0; i < sizeof kWriteSignals / sizeof kWriteSignals[0]; ++i) {
    ::sigaction(kWriteSignals[i], &g_oldWrite[i], nullptr);
  }
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int StopSignals::Received() { return g_signal; }

std::string StopSignals::Reason() {
  const int signal = g_signal;
  return signal != 0 ? std::string("stopped by a signal: ") + strsignal(signal) : "stopped by a signal";
}

int StopSignals::WakeFd() { return g_pipe[0]; }

}  // namespace kalder_tool

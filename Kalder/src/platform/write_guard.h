// Keeps the signals a failed write raises away from the host.
//
// On POSIX systems write() raises SIGPIPE on a pipe or socket whose reader has
// gone, and SIGXFSZ on a file that has reached the process's size limit (ulimit
// -f, LimitFSIZE=). Both end the process by default, so a log line must never be
// what raises them: losing the line is the price, not the host. Windows raises
// nothing of the kind, and there the guard does nothing.
#ifndef KALDER_PLATFORM_WRITE_GUARD_H
#define KALDER_PLATFORM_WRITE_GUARD_H

namespace kalder::platform {

// While the outermost guard of a thread lives, SIGPIPE and SIGXFSZ are blocked for
// that thread; a signal one of its own failed writes raised is taken back before
// the mask is restored, unless the host itself had the signal blocked (then it
// stays pending for the host, as it would without the guard). Guards nest: an
// inner one costs nothing, so both a whole line and each sink on its own may hold
// one. Two system calls per outermost guard.
class WriteGuard {
public:
  WriteGuard() noexcept;
  ~WriteGuard();
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
};

}  // namespace kalder::platform

#endif

// Keeps the signals a failed write raises away from the host.
//
// write() raises SIGPIPE on a pipe or socket whose reader has gone, and SIGXFSZ on
// a file that has reached the process's size limit (ulimit -f, LimitFSIZE=). Both
// end the process by default, so a log line must never be what raises them:
// losing the line is the price, not the host.
#ifndef KALDER_FRAME_SIGNAL_SHIELD_H
#define KALDER_FRAME_SIGNAL_SHIELD_H

#include <csignal>

namespace kalder::platform {

// While the outermost shield of a thread lives, SIGPIPE and SIGXFSZ are blocked
// for that thread. A writer whose write() fails reports the error with
// NoteWriteError; a signal that error raised is then taken off the thread's
// pending set before the mask is restored, unless the host itself had the signal
// blocked (then it stays pending for the host, as it would without the shield).
// Shields nest: an inner one costs nothing, so both the log's whole line and each
// sink on its own may hold one. Two system calls per outermost shield.
class SignalShield {
public:
  SignalShield() noexcept;
  ~SignalShield();
  SignalShield(const SignalShield&) = delete;
  SignalShield& operator=(const SignalShield&) = delete;

  // errno of a failed write(): EPIPE and EFBIG are the ones that raise a signal.
  // Outside any shield it does nothing.
  static void NoteWriteError(int error) noexcept;

private:
  sigset_t m_oldMask{};
  bool m_outermost = false;
  bool m_active = false;
};

}  // namespace kalder::platform

#endif

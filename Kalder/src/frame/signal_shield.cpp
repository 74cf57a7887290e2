#include "frame/signal_shield.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

namespace kalder::platform {
namespace {

// Per thread: how deep the shields are, and which signals this thread's writes
// raised under the outermost one. Trivial and constant-initialised, so no code
// runs at load or thread exit.
struct ShieldState {
  int depth;
  bool pipeRaised;
  bool sizeRaised;
};
thread_local ShieldState tState = {0, false, false};

sigset_t ShieldedSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGXFSZ);
  return set;
}

void TakePending(int signal) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  const timespec zero{0, 0};
  // Not raised after all (the host ignores it): EAGAIN at once.
  while (sigtimedwait(&one, nullptr, &zero) == -1 && errno == EINTR) {
  }
}

}  // namespace

SignalShield::SignalShield() noexcept {
  ShieldState& state = tState;
  m_outermost = state.depth++ == 0;
  if (!m_outermost) return;
  state.pipeRaised = false;
  state.sizeRaised = false;
  const sigset_t shielded = ShieldedSignals();
  m_active = pthread_sigmask(SIG_BLOCK, &shielded, &m_oldMask) == 0;
}

SignalShield::~SignalShield() {
  ShieldState& state = tState;
  --state.depth;
  if (!m_active) return;
  const int savedErrno = errno;
  // A signal the host had unblocked cannot have been pending for this thread
  // before the shield: it would have been delivered. So one that is pending now,
  // and that our write reported raising, is ours to take back.
  if (state.pipeRaised && sigismember(&m_oldMask, SIGPIPE) == 0) TakePending(SIGPIPE);
  if (state.sizeRaised && sigismember(&m_oldMask, SIGXFSZ) == 0) TakePending(SIGXFSZ);
  pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
  errno = savedErrno;
}

void SignalShield::NoteWriteError(int error) noexcept {
  ShieldState& state = tState;
  if (state.depth == 0) return;
  if (error == EPIPE) state.pipeRaised = true;
  if (error == EFBIG) state.sizeRaised = true;
}

}  // namespace kalder::platform

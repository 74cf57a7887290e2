// Stopping kalder monitor and replay cleanly. POSIX (posix/stop.cpp): SIGINT, SIGTERM,
// SIGHUP and SIGQUIT set a flag and wake the reader through a self-pipe, so a read
// blocked on a quiet serial line ends too; SIGPIPE and SIGXFSZ are ignored, so a
// reader that left or a file-size limit is a write error, handled as one.
// Windows (windows/stop.cpp): Ctrl-C, Ctrl-Break, closing the console window,
// logoff and shutdown do, through a console control handler and an event. The
// previous handlers come back when the guard goes.
#ifndef KALDER_TOOL_STOP_H
#define KALDER_TOOL_STOP_H

#include <csignal>
#include <string>

namespace kalder_tool {

class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Nonzero once a stop was asked for: the signal's number (POSIX) or the console
  // control event's number plus one (Windows).
  static int Received();
  // The summary's words for that stop: "stopped by a signal: Interrupt",
  // "stopped by Ctrl-C".
  static std::string Reason();
  // POSIX: a descriptor that becomes readable when a stop signal arrives (for poll).
  static int WakeFd();
  // Windows: a manual-reset event handle that is set when a stop is asked for
  // (for WaitForMultipleObjects).
  static void* WakeEvent();
};

}  // namespace kalder_tool

#endif

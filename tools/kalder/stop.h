// Stopping kalder monitor cleanly: SIGINT, SIGTERM, SIGHUP and SIGQUIT set a flag and wake the
// reader through a self-pipe, so a read blocked on a quiet serial line ends too.
// The previous handlers come back when the guard goes.
#ifndef KALDER_TOOL_STOP_H
#define KALDER_TOOL_STOP_H

#include <csignal>

namespace kalder_tool {

class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the signal that asked to stop, or 0.
  static int Received();
  // A descriptor that becomes readable when a stop signal arrives (for poll).
  static int WakeFd();
};

}  // namespace kalder_tool

#endif

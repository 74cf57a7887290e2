#include "system/posix/socket_system.h"

#include <vector>

#include "system/stop.h"

namespace kalder_tool {

int PollSockets(pollfd* fds, std::size_t count, int timeoutMs) {
  // The self-pipe of the stop signals goes last, so a signal ends the wait.
  std::vector<pollfd> all(fds, fds + count);
  const int wake = StopSignals::WakeFd();
  if (wake >= 0) all.push_back({wake, POLLIN, 0});
  const int ready = ::poll(all.data(), all.size(), timeoutMs);
  for (std::size_t i = 0; i < count; ++i) fds[i].revents = all[i].revents;
  return ready;
}

}  // namespace kalder_tool

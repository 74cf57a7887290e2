// kalder monitor --sock: one sample per epoch to chrony's SOCK refclock, sent
// without ever waiting, across the daemon's starts and restarts, and the
// figures the summary gives of them.
//
// The daemon binds the socket; it may start after the monitor, or again under
// it. A sample that finds nobody there (ENOENT, ECONNREFUSED) is dropped, and
// the next epoch connects again. One the socket refuses to this user (EACCES:
// chronyd's socket is root's, srwxr-xr-x) is dropped too, after one line that
// names the path, its owner and its mode; the run goes on and tries again at
// every epoch. A daemon whose queue is full (stopped, or behind) loses the
// sample. Each kind of trouble is said once; the summary counts them.
#ifndef KALDER_TOOL_MONITOR_SOCK_FEED_H
#define KALDER_TOOL_MONITOR_SOCK_FEED_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "monitor/offsets.h"
#include "system/refclock_socket.h"

namespace kalder_tool {

// The sample of an epoch: tv the host's clock at its first byte (cut to the
// microsecond), offset the receiver's UTC minus tv, pulse 0.
SockSample SockSampleOf(std::int64_t receiveNs, std::int64_t clockNs, int leap);

class SockFeed {
public:
  // Connects at once, so that trouble is said before the first epoch.
  explicit SockFeed(std::string path);

  void Send(std::int64_t receiveNs, std::int64_t clockNs, int leap);

  // "  sock samples     N (PATH), reconnects R, dropped D", the offset line of
  // OffsetStats, and the lines of chrony.conf and ntp.toml to use.
  void Print(std::FILE* out) const;

private:
  bool Connect();
  void Say(SockResult result);

  RefclockSocket m_socket;
  OffsetStats m_offsets;
  bool m_wasConnected = false;  // a connect succeeded once: the next ones are reconnects
  std::uint64_t m_sent = 0, m_reconnects = 0, m_dropped = 0;
  bool m_said[5] = {};  // by SockResult
};

}  // namespace kalder_tool

#endif

// kalder monitor --shm: one NTP SHM sample per epoch, and the figures the
// summary gives of them.
#ifndef KALDER_TOOL_MONITOR_SHM_FEED_H
#define KALDER_TOOL_MONITOR_SHM_FEED_H

#include <cstdint>
#include <cstdio>

#include "gps/leap.h"
#include "monitor/offsets.h"
#include "system/ntp_shm.h"

namespace kalder_tool {

// The SHM leap field for an instant (UTC seconds since 1970): 1 when its UTC day
// ends with an inserted second in the table, 2 with a deleted one, else 0.
int ShmLeapField(double utcUnix, const LeapChoice& leap);

class ShmFeed {
public:
  // Attaches the unit's segment (RuntimeError as NtpShm's).
  ShmFeed(int unit, const LeapChoice& leap) : m_shm(unit), m_leap(leap) {}

  // One epoch: the host's clock when its first byte was read, the receiver's
  // UTC (seconds since 1970; inside an inserted second the second before it,
  // as the kernel's clock reads), and the decimals of its time field.
  void Send(double firstByte, double receiverUtc, int decimals);

  // "  shm samples      N (NTP SHM unit U)" and the offset line of OffsetStats.
  void Print(std::FILE* out) const;

private:
  NtpShm m_shm;
  const LeapChoice& m_leap;
  OffsetStats m_offsets;
  std::uint64_t m_samples = 0;
};

}  // namespace kalder_tool

#endif

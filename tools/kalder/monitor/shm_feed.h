// kalder monitor --shm: one NTP SHM sample per epoch into a unit's segment,
// kept there when the segment is removed, and the figures the summary gives of
// them.
#ifndef KALDER_TOOL_MONITOR_SHM_FEED_H
#define KALDER_TOOL_MONITOR_SHM_FEED_H

#include <cstdint>
#include <cstdio>

#include "monitor/offsets.h"
#include "system/ntp_shm.h"

namespace kalder_tool {

class ShmFeed {
public:
  // Takes the unit and attaches its segment (RuntimeError as NtpShm's).
  explicit ShmFeed(int unit) : m_shm(unit), m_unit(unit) {}

  // One epoch: the host's clock when its first byte was read and the receiver's
  // UTC (ns since 1970, as KernelUtcNs counts them), the leap field, and the
  // decimals of its time field. A segment removed since the last one (ipcrm:
  // the readers that start now would find no segment, or the one a restarted
  // daemon made) is noticed here, and the unit's segment attached again, or
  // made again; when that fails the first time it is said, and the sample is
  // not written (nor counted as one) until it succeeds.
  void Send(std::int64_t receiveNs, std::int64_t clockNs, int leap, int decimals);

  // "  shm samples      N (NTP SHM unit U)", with ", made again R, not written
  // W" after a removal, the offset line of OffsetStats and the chrony line.
  void Print(std::FILE* out) const;

private:
  NtpShm m_shm;
  int m_unit;
  OffsetStats m_offsets;
  std::uint64_t m_samples = 0;    // written into a segment that was still there
  std::uint64_t m_remade = 0;     // segments attached again after a removal
  std::uint64_t m_unwritten = 0;  // epochs without a segment to write into
  bool m_said = false;
};

}  // namespace kalder_tool

#endif

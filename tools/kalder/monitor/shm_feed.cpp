#include "monitor/shm_feed.h"

#include <cinttypes>
#include <cmath>

namespace kalder_tool {

int ShmLeapField(double utcUnix, const LeapChoice& leap) {
  const double dayEnd = (std::floor(utcUnix / 86400.0) + 1.0) * 86400.0;
  const int step = leap.AtUtc(dayEnd) - leap.AtUtc(dayEnd - 1.0);
  return step > 0 ? 1 : step < 0 ? 2 : 0;
}

void ShmFeed::Send(double firstByte, double receiverUtc, int decimals) {
  ShmSample sample;
  sample.clock = ShmTimestampOf(receiverUtc);
  sample.receive = ShmTimestampOf(firstByte);
  sample.leap = ShmLeapField(receiverUtc, m_leap);
  sample.precision = ShmPrecision(decimals);
  m_shm.Write(sample);
  ++m_samples;
  m_offsets.Add("SHM", (firstByte - receiverUtc) * 1000.0);
}

void ShmFeed::Print(std::FILE* out) const {
  std::fprintf(out, "  shm samples      %" PRIu64 " (%s)\n", m_samples, m_shm.Describe().c_str());
  m_offsets.Print(out);
}

}  // namespace kalder_tool

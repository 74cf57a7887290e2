#include "monitor/shm_feed.h"

#include <cinttypes>

#include "cli/cli.h"
#include "monitor/clock_feed.h"

namespace kalder_tool {

void ShmFeed::Send(std::int64_t receiveNs, std::int64_t clockNs, int leap, int decimals) {
  if (!m_shm.Attached() || m_shm.Removed()) {
    try {
      m_shm.Attach();
      ++m_remade;
      if (!m_said) {
        std::fprintf(stderr, "kalder: %s was removed; its samples go into the segment there now\n",
                     m_shm.Describe().c_str());
      }
      m_said = true;
    } catch (const RuntimeError& e) {
      ++m_unwritten;
      if (!m_said) {
        std::fprintf(stderr, "kalder: %s was removed, and no segment can take its place: %s; samples wait for one\n",
                     m_shm.Describe().c_str(), e.what());
      }
      m_said = true;
      return;
    }
  }
  ShmSample sample;
  sample.clock = ShmTimestampOf(clockNs);
  sample.receive = ShmTimestampOf(receiveNs);
  sample.leap = leap;
  sample.precision = ShmPrecision(decimals);
  m_shm.Write(sample);
  ++m_samples;
  m_offsets.Add("SHM", static_cast<double>(receiveNs - clockNs) * 1e-6);
}

void ShmFeed::Print(std::FILE* out) const {
  std::fprintf(out, "  shm samples      %" PRIu64 " (%s)", m_samples, m_shm.Describe().c_str());
  if (m_remade > 0 || m_unwritten > 0) {
    std::fprintf(out, ", made again %" PRIu64 ", not written %" PRIu64, m_remade, m_unwritten);
  }
  std::fputc('\n', out);
  m_offsets.Print(out);
  const OffsetStats::Figures figures = m_offsets.Of("SHM");
  if (figures.count > 0) {
    std::fprintf(out, "  chrony           %s\n", ChronyRefclockLine("SHM " + std::to_string(m_unit), figures).c_str());
  }
}

}  // namespace kalder_tool

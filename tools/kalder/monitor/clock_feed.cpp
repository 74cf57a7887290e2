#include "monitor/clock_feed.h"

#include <cinttypes>
#include <cmath>

#include "gps/calendar.h"
#include "monitor/shm_feed.h"
#include "monitor/sock_feed.h"

namespace kalder_tool {

int LeapField(double utcUnix, const LeapChoice& leap) {
  const double dayEnd = (std::floor(utcUnix / 86400.0) + 1.0) * 86400.0;
  const int step = leap.AtUtc(dayEnd) - leap.AtUtc(dayEnd - 1.0);
  return step > 0 ? 1 : step < 0 ? 2 : 0;
}

LeapAnnouncement AnnouncementOf(int change, std::int64_t heardNs, std::int32_t secondsToEvent) {
  constexpr std::int64_t kNsPerDay = kSecondsPerDay * 1000000000;
  const std::int64_t eventNs = heardNs + std::int64_t{secondsToEvent} * 1000000000;
  // The nearest midnight, rounded half up (FloorDiv: also before 1970).
  const std::int64_t midnight = FloorDiv(eventNs + kNsPerDay / 2, kNsPerDay);
  return {change > 0 ? 1 : change < 0 ? -1 : 0, midnight - 1};
}

std::string ChronyRefclockLine(const std::string& refclock, const OffsetStats::Figures& f) {
  const double delayMs = std::max(1.0, std::ceil(f.high - f.low));
  char text[64];
  std::snprintf(text, sizeof text, " refid GPS offset %.3f delay %.3f", f.median / 1000.0, delayMs / 1000.0);
  return "refclock " + refclock + text;
}

ClockFeed::ClockFeed(const LeapChoice& leap) : m_leap(leap) {}

ClockFeed::~ClockFeed() = default;

void ClockFeed::AddShm(int unit) { m_shm = std::make_unique<ShmFeed>(unit); }

void ClockFeed::AddSock(const std::string& path) { m_sock = std::make_unique<SockFeed>(path); }

void ClockFeed::Offer(const EpochSample& sample) {
  const std::int64_t ahead = sample.clockNs - sample.receiveNs;
  if (ahead > kFarSampleNs || ahead < -kFarSampleNs) {
    if (m_far++ == 0) {
      std::fprintf(stderr,
                   "kalder: line %" PRId64 ": the receiver's time is %.1f days %s the host's clock: "
                   "no such sample goes to the clock (counted in the summary)\n",
                   sample.line, std::fabs(static_cast<double>(ahead)) / 86400e9, ahead > 0 ? "ahead of" : "behind");
    }
    return;
  }
  const double utc = static_cast<double>(sample.clockNs) * 1e-9;
  const bool announced = m_announced.change != 0 &&
                         FloorDiv(sample.clockNs, kSecondsPerDay * 1000000000) == m_announced.day;
  const int leap = announced ? (m_announced.change > 0 ? 1 : 2) : LeapField(utc, m_leap);
  if (m_shm != nullptr) m_shm->Send(sample.receiveNs, sample.clockNs, leap, sample.decimals);
  if (m_sock != nullptr) m_sock->Send(sample.receiveNs, sample.clockNs, leap);
}

void ClockFeed::Print(std::FILE* out) const {
  if (m_shm != nullptr) m_shm->Print(out);
  if (m_sock != nullptr) m_sock->Print(out);
  std::fprintf(out, "  far samples      %" PRIu64 " (more than a day from the host's clock, not sent)\n", m_far);
}

}  // namespace kalder_tool

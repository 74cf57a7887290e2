#include "monitor/sock_feed.h"

#include <cinttypes>
#include <cmath>

#include "gps/calendar.h"
#include "monitor/clock_feed.h"

namespace kalder_tool {

SockSample SockSampleOf(std::int64_t receiveNs, std::int64_t clockNs, int leap) {
  SockSample s;
  // Floored, as a struct timeval counts a time before 1970.
  const std::int64_t seconds = FloorDiv(receiveNs, 1000000000);
  s.seconds = seconds;
  s.microseconds = static_cast<std::int32_t>((receiveNs - seconds * 1000000000) / 1000);
  const std::int64_t tvNs = seconds * 1000000000 + s.microseconds * 1000;
  s.offset = static_cast<double>(clockNs - tvNs) * 1e-9;
  s.pulse = 0;
  s.leap = leap;
  return s;
}

SockFeed::SockFeed(std::string path) : m_socket(std::move(path)) { Connect(); }

bool SockFeed::Connect() {
  const SockResult r = m_socket.Connect();
  if (r != SockResult::Sent) {
    Say(r);
    return false;
  }
  if (m_wasConnected) ++m_reconnects;
  m_wasConnected = true;
  return true;
}

void SockFeed::Say(SockResult r) {
  bool& said = m_said[static_cast<int>(r)];
  if (said) return;
  said = true;
  const char* path = m_socket.Path().c_str();
  switch (r) {
    case SockResult::NoServer:
      std::fprintf(stderr, "kalder: %s: no time daemon reads samples there now; connecting again at each epoch\n",
                   path);
      break;
    case SockResult::Denied:
      std::fprintf(stderr, "kalder: %s: %s (%s); samples are dropped while this user may not send there\n", path,
                   m_socket.Error().c_str(), m_socket.DescribePath().c_str());
      break;
    case SockResult::Failed:
      std::fprintf(stderr, "kalder: %s: %s; samples are dropped while it lasts\n", path, m_socket.Error().c_str());
      break;
    case SockResult::Full:
    case SockResult::Sent:
      break;  // a full queue is only counted
  }
}

void SockFeed::Send(std::int64_t receiveNs, std::int64_t clockNs, int leap) {
  if (!m_socket.Connected() && !Connect()) {
    ++m_dropped;
    return;
  }
  const SockSample sample = SockSampleOf(receiveNs, clockNs, leap);
  const SockResult r = m_socket.Send(sample);
  if (r != SockResult::Sent) {
    ++m_dropped;
    Say(r);
    return;
  }
  ++m_sent;
  m_offsets.Add("SOCK", -sample.offset * 1000.0);
}

void SockFeed::Print(std::FILE* out) const {
  std::fprintf(out, "  sock samples     %" PRIu64 " (%s), reconnects %" PRIu64 ", dropped %" PRIu64 "\n", m_sent,
               m_socket.Path().c_str(), m_reconnects, m_dropped);
  m_offsets.Print(out);
  const OffsetStats::Figures f = m_offsets.Of("SOCK");
  if (f.count == 0) return;
  std::fprintf(out, "  chrony           %s\n", ChronyRefclockLine("SOCK " + m_socket.Path(), f).c_str());
  // ntpd-rs takes one standard deviation of the samples' noise: 5-95 % is 3.29
  // of them for a normal spread. Rounded up to 0.1 ms.
  const double sigmaMs = std::max(0.1, std::ceil((f.high - f.low) / 3.29 * 10.0) / 10.0);
  std::fprintf(out,
               "  ntpd-rs          [[source]]\n"
               "                   mode = \"sock\"\n"
               "                   path = \"%s\"\n"
               "                   precision = %.4f\n",
               m_socket.Path().c_str(), sigmaMs / 1000.0);
}

}  // namespace kalder_tool

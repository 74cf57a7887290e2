#include "gps/receiver_leap.h"

#include <cmath>
#include <cstdio>

#include <kalder/CENTime.h>

#include "gps/calendar.h"

namespace kalder_tool {

ReceiverLeap::ReceiverLeap(const LeapChoice& table, Warn warn) : m_table(table), m_warn(std::move(warn)) {
  if (!m_warn) m_warn = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

void ReceiverLeap::Hear(int count, bool valid, bool firmwareDefault) {
  m_known = valid && !firmwareDefault;
  m_count = count;
  if (firmwareDefault && !m_warnedDefault) {
    m_warnedDefault = true;
    m_warn("kalder: warning: the receiver's GPS-UTC of " + std::to_string(count) +
           " s is its firmware's default, which may be out of date; rows take " + m_table.Name() + "'s");
  }
}

ReceiverLeap::Decision ReceiverLeap::Decide(int tableOffset, double utcUnix) {
  if (!m_known) return {tableOffset, false};
  const bool fixed = m_table.Source() == LeapSource::Fixed;
  if (m_count != tableOffset && !m_warnedDisagree) {
    m_warnedDisagree = true;
    m_warn("kalder: warning: on " + UtcDateText(static_cast<std::int64_t>(std::floor(utcUnix))) +
           " the receiver's GPS-UTC is " + std::to_string(m_count) + " s, " + m_table.Name() + "'s " +
           std::to_string(tableOffset) + " s; rows take " + (fixed ? m_table.Name() + "'s" : "the receiver's"));
  }
  return fixed ? Decision{tableOffset, false} : Decision{m_count, true};
}

ReceiverLeap::Decision ReceiverLeap::AtUtc(double utcUnix) { return Decide(m_table.AtUtc(utcUnix), utcUnix); }

ReceiverLeap::Decision ReceiverLeap::AtGps(double gpsSeconds) {
  const int offset = m_table.AtGps(gpsSeconds);
  // The date the warning names: UTC by the receiver's count when it has one.
  return Decide(offset, CENTime::GPS_EPOCH_UNIX + gpsSeconds - (m_known ? m_count : offset));
}

}  // namespace kalder_tool

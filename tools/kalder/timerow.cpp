#include "timerow.h"

#include <cmath>
#include <cstdio>

namespace kalder_tool {

void ApplyLeap(CENTime& t, const LeapChoice& leap) {
  const int offset = leap.AtUtc(CENTime::GPS_EPOCH_UNIX + t.GetGPSTime());
  t.SetTime(t.m_nWeek, t.m_dSecOfWeek + offset, offset);
}

std::string FormatUtc(const CENTime& t) {
  double sow = t.m_dSecOfWeek;
  if (std::isfinite(sow)) sow = std::round(sow * 1000.0) / 1000.0;
  const CENTime rounded(t.m_nWeek, sow, t.m_nLeapSeconds);
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  double second = 0.0;
  rounded.GetTimeUTC(day, month, year, hour, minute, second);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%06.3fZ", year, month, day, hour,
                minute, second);
  return text;
}

std::string SuspectDate(const CENTime& t, double hostGps) {
  const double gps = t.GetGPSTime();
  if (gps < 0.0) return "before-epoch";
  if (hostGps - gps >= kRolloverSeconds) return "rollover";
  return "";
}

TimeRow MakeRow(const CENTime& t, const std::string& leapSource) {
  TimeRow row;
  row.utc = FormatUtc(t);
  row.week = t.m_nWeek;
  row.secOfWeek = t.m_dSecOfWeek;
  row.gpsSeconds = t.GetGPSTime();
  row.leap = t.m_nLeapSeconds;
  row.leapSource = leapSource;
  return row;
}

}  // namespace kalder_tool

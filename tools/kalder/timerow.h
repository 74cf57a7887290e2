// One row of kalder monitor: a sentence's time on the GPS scale, with the leap
// offset the host applied, and the forms it is shown in.
#ifndef KALDER_TOOL_TIMEROW_H
#define KALDER_TOOL_TIMEROW_H

#include <cstdint>
#include <string>

#include <kalder/CENTime.h>

#include "leap.h"

namespace kalder_tool {

// A receiver whose 10-bit week counter wrapped reports dates 1024 weeks early.
constexpr double kRolloverSeconds = 1024.0 * CENTime::SECONDS_PER_WEEK;

// t holds a UTC instant on the GPS scale with leap offset 0 (as the library's UTC
// and NMEA setters leave it). Afterwards it holds the GPS time GPS = UTC + offset,
// with the offset that the choice gives for that UTC instant.
void ApplyLeap(CENTime& t, const LeapChoice& leap);

// The UTC instant of t as ISO 8601 with milliseconds: "2017-01-01T00:00:00.250Z".
// Rounded to the nearest millisecond first, so 59.9996 s reads as the next minute.
std::string FormatUtc(const CENTime& t);

// Why a date a receiver sent is suspect, or "" when it looks right. hostGps is the
// host's clock on the GPS scale.
//   "before-epoch": before 1980-01-06 00:00:00 (a boot default such as 050180);
//   "rollover":     1024 weeks or more behind the host's clock.
std::string SuspectDate(const CENTime& t, double hostGps);

struct TimeRow {
  std::int64_t line = 0;
  std::string sentence;  // address, "GPRMC"
  std::string utc;
  int week = 0;
  double secOfWeek = 0.0;
  double gpsSeconds = 0.0;
  int leap = 0;
  std::string leapSource;  // "list", "built-in", "fixed"
  std::string dateSource;  // "sentence" (RMC, ZDA) or "host" (time-only sentences)
  std::string suspect;     // see SuspectDate
};

TimeRow MakeRow(const CENTime& t, const std::string& leapSource);

}  // namespace kalder_tool

#endif

// Week rollover: a receiver whose 10-bit week counter wrapped (or whose firmware
// resolves the week inside a fixed 1024-week window that has passed) reports
// dates a whole number of 1024-week cycles, 19.6 years each, early. Such a date
// is told from a genuinely old one by where it lands when the cycles are put
// back: within a day of the reference.
//
// The reference is a span on the GPS scale: for a live source, the host's clock
// when the row was read (a span of no length); for a date given by the user or
// known of a recording, that UTC day. The test is made on every row against its
// own reference, never a reference taken once: a receiver exactly 1024 weeks
// behind sits only the leap offsets' difference (18 - 13 = 5 s in 2019) from
// one cycle, on either side of it as the run goes on.
//
//     1999-08-22T00:02:31Z (week 1024) read at 2019-04-07T00:02:31Z:  1 cycle
//     2007-04-14T23:58:27Z against the day 2026-11-28:                1 cycle
//     2005-07-26T10:15:00Z read at 2027-01-03 (a 2005 recording):    none
#ifndef KALDER_TOOL_GPS_ROLLOVER_H
#define KALDER_TOOL_GPS_ROLLOVER_H

#include <cstdint>

#include <kalder/CENTime.h>

#include "gps/calendar.h"
#include "gps/leap.h"

namespace kalder_tool {

constexpr double kRolloverSeconds = 1024.0 * CENTime::SECONDS_PER_WEEK;
// How far from the reference a date with its cycles put back may land.
constexpr double kRolloverTolerance = 86400.0;

// [fromGps, toGps], GPS seconds; fromGps <= toGps.
struct RolloverReference {
  double fromGps = 0.0;
  double toGps = 0.0;
};

// The number of cycles n >= 1 for which gps + n * kRolloverSeconds lies within
// kRolloverTolerance of the reference; 0 when there is none (a date near the
// reference, after it, or off by anything but whole cycles; NaN).
int RolloverCycles(double gps, const RolloverReference& reference);

// What a stream's rows are checked against: one UTC day (--reference, or the
// day a recording was made), the host's clock when each row was read (a live
// source), or nothing (a recording of a day unknown).
class RolloverCheck {
public:
  static RolloverCheck Day(const CivilDate& day, const LeapChoice& leap);
  static RolloverCheck HostClock(const LeapChoice& leap);
  static RolloverCheck None() { return RolloverCheck(Kind::None, nullptr); }

  // The reference of a row whose last byte came at readNs (the host's clock,
  // ns since 1970); false when rows are not checked.
  bool ReferenceAt(std::int64_t readNs, RolloverReference& reference) const;

private:
  enum class Kind { None, Day, Host };
  RolloverCheck(Kind kind, const LeapChoice* leap) : m_kind(kind), m_leap(leap) {}

  Kind m_kind;
  const LeapChoice* m_leap;
  RolloverReference m_day;
};

}  // namespace kalder_tool

#endif

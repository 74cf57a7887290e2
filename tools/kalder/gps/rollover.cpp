#include "gps/rollover.h"

#include <cmath>

namespace kalder_tool {

int RolloverCycles(double gps, const RolloverReference& reference) {
  const double middle = (reference.fromGps + reference.toGps) / 2.0;
  const double cycles = std::round((middle - gps) / kRolloverSeconds);
  // A week is an int: no true date is more than 2^31 weeks, 2^21 cycles, away
  // (the test is false for NaN too, and keeps the cast below defined).
  if (!(cycles >= 1.0 && cycles <= 2097152.0)) return 0;
  const double moved = gps + cycles * kRolloverSeconds;
  // The reference spans a day at most and the tolerance is a day: of all the
  // cycle counts only the nearest can land close enough.
  const double outside = moved < reference.fromGps ? reference.fromGps - moved
                         : moved > reference.toGps ? moved - reference.toGps
                                                   : 0.0;
  return outside <= kRolloverTolerance ? static_cast<int>(cycles) : 0;
}

RolloverCheck RolloverCheck::Day(const CivilDate& day, const LeapChoice& leap) {
  RolloverCheck check(Kind::Day, &leap);
  // The day's first second on the GPS scale, with that day's offset.
  const double utc = static_cast<double>(DaysFromCivil(day) * kSecondsPerDay);
  const double gps = utc - CENTime::GPS_EPOCH_UNIX + leap.AtUtc(utc);
  check.m_day = {gps, gps + static_cast<double>(kSecondsPerDay)};
  return check;
}

RolloverCheck RolloverCheck::HostClock(const LeapChoice& leap) { return RolloverCheck(Kind::Host, &leap); }

bool RolloverCheck::ReferenceAt(std::int64_t readNs, RolloverReference& reference) const {
  switch (m_kind) {
    case Kind::None: return false;
    case Kind::Day: reference = m_day; return true;
    case Kind::Host: {
      const double utc = static_cast<double>(readNs) * 1e-9;
      const double gps = utc - CENTime::GPS_EPOCH_UNIX + m_leap->AtUtc(utc);
      reference = {gps, gps};
      return true;
    }
  }
  return false;
}

}  // namespace kalder_tool

// Every CENTime setter, both shifts, assignment and the read-back operations,
// driven by arbitrary doubles and ints. Besides the sanitizers, it checks what
// the class promises for any input: after each setter, shift and assignment the
// seconds lie in [0, 604800), and GetTimeUTC gives fields within their ranges.
#include <kalder/CENTime.h>

#include "fuzz_input.h"

namespace {

using kalder_fuzz::TakeDouble;
using kalder_fuzz::TakeInt;

void CheckInvariant(const CENTime& t) {
  KALDER_FUZZ_CHECK(t.m_dSecOfWeek >= 0.0 && t.m_dSecOfWeek < CENTime::SECONDS_PER_WEEK);
}

void CheckUtc(const CENTime& t) {
  int day = -1, month = -1, year = -1, hour = -1, minute = -1;
  double second = -1.0;
  t.GetTimeUTC(day, month, year, hour, minute, second);
  kalder_fuzz::CheckUtcFields(day, month, hour, minute, second);
}

// A shift of a value in the usual range by a moderate amount must move the GPS
// time by that amount, up to rounding.
void CheckShift(double before, double seconds, double after, bool forward) {
  if (!(std::fabs(before) < 1e12 && std::fabs(seconds) < 1e12)) return;
  const double expected = forward ? before + seconds : before - seconds;
  const double tolerance = 1e-9 * (std::fabs(before) + std::fabs(seconds)) + 1e-6;
  KALDER_FUZZ_CHECK(std::fabs(after - expected) <= tolerance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  CENTime t(0, 0.0, 0);
  CENTime other(1930, 18.0, 18);
  // A bounded number of steps per input, so that one input never runs long.
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
      case 0: {
        const int week = TakeInt(in);
        const double sec = TakeDouble(in);
        const int leap = TakeInt(in);
        t = CENTime(week, sec, leap);
        CheckInvariant(t);
        break;
      }
      case 1: {
        const int week = TakeInt(in);
        const double sec = TakeDouble(in);
        const int leap = TakeInt(in);
        t.SetTime(week, sec, leap);
        CheckInvariant(t);
        KALDER_FUZZ_CHECK(t.m_nLeapSeconds == leap);
        break;
      }
      case 2: {
        const double gps = TakeDouble(in);
        const int leap = TakeInt(in);
        t.SetTime(gps, leap);
        CheckInvariant(t);
        KALDER_FUZZ_CHECK(t.m_nLeapSeconds == leap);
        break;
      }
      case 3: {
        const double before = t.GetGPSTime();
        const double s = TakeDouble(in);
        t += s;
        CheckInvariant(t);
        CheckShift(before, s, t.GetGPSTime(), true);
        break;
      }
      case 4: {
        const double before = t.GetGPSTime();
        const double s = TakeDouble(in);
        t -= s;
        CheckInvariant(t);
        CheckShift(before, s, t.GetGPSTime(), false);
        break;
      }
      case 5: {
        const int day = TakeInt(in), month = TakeInt(in), year = TakeInt(in);
        const int hour = TakeInt(in), minute = TakeInt(in);
        const double second = TakeDouble(in);
        const int leap = TakeInt(in);
        t.SetTimeUTC(day, month, year, hour, minute, second, leap);
        CheckInvariant(t);
        break;
      }
      case 6:
        CheckUtc(t);
        break;
      case 7:
        (void)t.GetGPSTime();
        break;
      case 8: {
        // The copy keeps the fields as they are, even a denormalised value.
        other.m_nWeek = TakeInt(in);
        other.m_dSecOfWeek = TakeDouble(in);
        other.m_nLeapSeconds = TakeInt(in);
        const CENTime copy(other);
        KALDER_FUZZ_CHECK(copy.m_nWeek == other.m_nWeek);
        KALDER_FUZZ_CHECK(copy.m_nLeapSeconds == other.m_nLeapSeconds);
        // Assignment from a denormalised value normalises it.
        t = other;
        CheckInvariant(t);
        KALDER_FUZZ_CHECK(t.m_nLeapSeconds == other.m_nLeapSeconds);
        CheckUtc(t);
        break;
      }
      case 9:
        // A host may write the public fields directly; reading back must
        // still be defined.
        t.m_nWeek = TakeInt(in);
        t.m_dSecOfWeek = TakeDouble(in);
        t.m_nLeapSeconds = TakeInt(in);
        (void)t.GetGPSTime();
        if (t.m_dSecOfWeek >= 0.0 && t.m_dSecOfWeek < CENTime::SECONDS_PER_WEEK) CheckUtc(t);
        t.SetTime(t.m_nWeek, t.m_dSecOfWeek, t.m_nLeapSeconds);
        CheckInvariant(t);
        break;
      case 10:
        t.SetTime();
        CheckInvariant(t);
        KALDER_FUZZ_CHECK(t.m_nLeapSeconds == 0);
        break;
      default:
        other = t;
        CheckInvariant(other);
        break;
    }
  }
  CheckUtc(t);
  return 0;
}

#include "gps/timerow.h"

#include <cmath>
#include <cstdio>

namespace kalder_tool {

void ApplyLeap(CENTime& t, const LeapChoice& leap, bool secondSixty) {
  const int offset = leap.AtUtc(CENTime::GPS_EPOCH_UNIX + t.GetGPSTime());
  t.SetTime(t.m_nWeek, t.m_dSecOfWeek + offset + (secondSixty ? 1.0 : 0.0), offset);
}

CENTime RoundedToMs(const CENTime& t, const LeapChoice& leap) {
  double sow = t.m_dSecOfWeek;
  if (std::isfinite(sow)) sow = std::round(sow * 1000.0) / 1000.0;
  // The constructor normalises: 604800.0 s is the next week's 0.0 s.
  CENTime rounded(t.m_nWeek, sow, t.m_nLeapSeconds);
  const int offset = leap.AtGps(rounded.GetGPSTime());
  if (offset != rounded.m_nLeapSeconds && t.m_nLeapSeconds == leap.AtGps(t.GetGPSTime())) {
    rounded.m_nLeapSeconds = offset;
  }
  return rounded;
}

double UtcUnix(const CENTime& t) {
  return CENTime::GPS_EPOCH_UNIX + t.GetGPSTime() - t.m_nLeapSeconds;
}

std::int64_t KernelUtcNs(const CivilDate& date, const NmeaTime& time, int rolloverCycles) {
  constexpr std::int64_t kNsPerSecond = 1000000000;
  constexpr std::int64_t kCycleSeconds = static_cast<std::int64_t>(kRolloverSeconds);
  static_assert(kCycleSeconds == 619315200, "1024 weeks of 604800 s");
  const std::int64_t seconds = DaysFromCivil(date) * kSecondsPerDay + time.hour * 3600 +
                               time.minute * 60 + (time.second == 60 ? 59 : time.second) +
                               rolloverCycles * kCycleSeconds;
  // fraction is a quotient of two integers below 10^9 for up to nine decimals:
  // its error is far below the half nanosecond the rounding forgives.
  return seconds * kNsPerSecond + static_cast<std::int64_t>(std::llround(time.fraction * 1e9));
}

UtcForm UtcFormOf(const CENTime& t, const LeapChoice& leap) {
  // Inside an inserted second the fields are those of the second before it, with
  // 60 for its 59.
  const bool sixty = leap.InLeapSecond(t.GetGPSTime());
  const CENTime shown = sixty ? CENTime(t.m_nWeek, t.m_dSecOfWeek - 1.0, t.m_nLeapSeconds) : t;
  UtcForm u;
  double second = 0.0;
  shown.GetTimeUTC(u.day, u.month, u.year, u.hour, u.minute, second);
  // t is rounded to the millisecond: this undoes the binary fraction's error.
  const long long ms = std::llround(second * 1000.0) + (sixty ? 1000 : 0);
  u.second = static_cast<int>(ms / 1000);
  u.millisecond = static_cast<int>(ms % 1000);
  return u;
}

std::string FormatUtc(const CENTime& t, const LeapChoice& leap) {
  const UtcForm u = UtcFormOf(t, leap);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", u.year, u.month, u.day,
                u.hour, u.minute, u.second, u.millisecond);
  return text;
}

Suspicion SuspectDate(double gps, const RolloverReference* reference, int* cycles) {
  *cycles = 0;
  if (gps < 0.0) return Suspicion::BeforeEpoch;
  if (reference != nullptr) *cycles = RolloverCycles(gps, *reference);
  return *cycles > 0 ? Suspicion::Rollover : Suspicion::None;
}

std::string_view SuspicionText(Suspicion suspicion, int rolloverSteps, char* text) {
  switch (suspicion) {
    case Suspicion::None: return {};
    case Suspicion::BeforeEpoch: return "before-epoch";
    case Suspicion::Rollover: return "rollover";
    case Suspicion::Fixed: {
      const int n = std::snprintf(text, kSuspicionText, "fixed +%d\xC3\x97" "1024w", rolloverSteps);  // U+00D7
      return std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
  }
  return {};
}

void FillTime(TimeRow& row, const CENTime& t, const LeapChoice& leap, bool warnExpired) {
  const CENTime r = RoundedToMs(t, leap);
  row.utc = UtcFormOf(r, leap);
  row.week = r.m_nWeek;
  row.sowMs = static_cast<std::int64_t>(std::llround(r.m_dSecOfWeek * 1000.0));
  row.gpsMs = static_cast<std::int64_t>(r.m_nWeek) * 604800000 + row.sowMs;
  row.leap = r.m_nLeapSeconds;
  row.leapSource = leap.SourceAt(UtcUnix(r), warnExpired);
}

TimeColumns::TimeColumns(const LeapChoice& leap) : m_leap(leap) {
  std::int64_t expiry = 0;
  if (leap.Expiry(expiry)) m_expiryMs = expiry * 1000;
}

bool TimeColumns::Fill(TimeRow& row, const CivilDate& date, const NmeaTime& time, bool warnExpired) {
  if (time.second > 59 || time.decimals > 3) return false;
  // Why this is FillTime's result: a UTC time of whole milliseconds gives a GPS
  // time of whole milliseconds, which rounding leaves alone; its offset is
  // AtUtc's, of the last step at or before it, and that step has begun on the
  // GPS scale too, while the next has not, so AtGps agrees and no inserted
  // second holds it; the UTC fields read back are then the ones given.
  if (date != m_date) {
    m_date = date;
    m_dateMs = DaysFromCivil(date) * kMsPerDay;
  }
  // Up to three decimals: the nearest integer is the digits' value.
  const int ms = static_cast<int>(time.fraction * 1000.0 + 0.5);
  const std::int64_t utcMs = m_dateMs + ((time.hour * 60 + time.minute) * 60 + time.second) * 1000 + ms;
  if (!m_span.Holds(utcMs)) m_span = m_leap.SpanAtUtc(utcMs);
  row.gpsMs = utcMs - kGpsEpochUnixMs + std::int64_t{m_span.gpsMinusUtc} * 1000;
  // Before the GPS epoch the week is negative, its seconds not.
  const std::int64_t week = FloorDiv(row.gpsMs, kMsPerWeek);
  row.sowMs = row.gpsMs - week * kMsPerWeek;
  row.week = static_cast<int>(week);
  row.leap = m_span.gpsMinusUtc;
  row.utc = {date.year, date.month, date.day, time.hour, time.minute, time.second, ms};
  // Before the expiry SourceAt says Source(): no division a row for it.
  row.leapSource = utcMs < m_expiryMs ? m_leap.Source()
                                      : m_leap.SourceAt(static_cast<double>(utcMs) / 1000.0, warnExpired);
  return true;
}

}  // namespace kalder_tool

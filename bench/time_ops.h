// The operations the time benchmarks compare: the CENTime members, and what the
// references share with them. Each cycles through the inputs of time_inputs.h and
// does the whole job of the member it stands for: fields to stored week and
// seconds of week, or a stored value to fields with the fraction of the seconds.
//
// The references do the steps around the calendar as the members do (whole
// seconds in integers, the fraction apart), written plainly, so that a ratio
// compares the calendar arithmetic and what the member adds to it, not two ways
// of splitting a double.
#ifndef KALDER_BENCH_TIME_OPS_H
#define KALDER_BENCH_TIME_OPS_H

#include <kalder/CENTime.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "time_inputs.h"

namespace kbench {

// ---- the members ---------------------------------------------------------------

class SetTimeUTCOp {
public:
  void operator()() {
    const UtcFields& f = UtcInputs()[m_i];
    m_i = (m_i + 1) & (kInputs - 1);
    m_t.SetTimeUTC(f.day, f.month, f.year, f.hour, f.minute, f.second, f.leapSeconds);
    benchmark::DoNotOptimize(m_t.m_nWeek);
    benchmark::DoNotOptimize(m_t.m_dSecOfWeek);
  }

private:
  CENTime m_t{0, 0.0, 0};
  int m_i = 0;
};

class GetTimeUTCOp {
public:
  GetTimeUTCOp() {
    for (int k = 0; k < kInputs; ++k) {
      const GpsValue& v = GpsInputs()[k];
      m_values[k].SetTime(v.week, v.secOfWeek, v.leapSeconds);
    }
  }
  void operator()() {
    m_values[m_i].GetTimeUTC(m_o.day, m_o.month, m_o.year, m_o.hour, m_o.minute, m_o.second);
    m_i = (m_i + 1) & (kInputs - 1);
    benchmark::DoNotOptimize(m_o);
  }

private:
  CENTime m_values[kInputs];
  UtcOut m_o{};
  int m_i = 0;
};

// The NMEA texts of the instants SetTimeUTCOp sets from fields.
class SetTimeUTC_NMEA0183Op {
public:
  void operator()() {
    const NmeaTexts& n = NmeaInputs()[m_i];
    m_i = (m_i + 1) & (kInputs - 1);
    m_t.SetTimeUTC_NMEA0183(n.time, n.date);
    benchmark::DoNotOptimize(m_t.m_nWeek);
    benchmark::DoNotOptimize(m_t.m_dSecOfWeek);
  }

private:
  CENTime m_t{0, 0.0, 0};
  int m_i = 0;
};

// ---- the steps the references share with the members ---------------------------

// The fraction of a seconds field, as SetTimeUTC takes it: fmod(second, 1.0) for
// every finite second (the difference is exact).
inline double Fraction(double second) { return second - std::trunc(second); }

struct Stored {
  int week;
  double secOfWeek;
};

// UTC seconds since 1970 (and the fraction and offset) to the stored week and
// seconds of week: the truncated week, then one week either way.
inline Stored FromUnix(std::int64_t unixSeconds, double fraction, int leapSeconds) {
  const double gps = (static_cast<double>(unixSeconds) - 315964800.0) + fraction + leapSeconds;
  Stored s{static_cast<int>(gps / 604800.0), 0.0};
  s.secOfWeek = gps - s.week * 604800.0;
  if (s.secOfWeek >= 604800.0) { s.secOfWeek -= 604800.0; ++s.week; }
  if (s.secOfWeek < 0.0) { s.secOfWeek += 604800.0; --s.week; }
  return s;
}

struct UnixTime {
  std::int64_t seconds;  // UTC seconds since 1970-01-01, whole
  double fraction;       // [0, 1)
};

// A stored value's UTC seconds since 1970 in integers, and its fraction. The
// seconds of a stored value are >= 0, where truncation is the floor.
inline UnixTime ToUnix(const GpsValue& v) {
  const std::int64_t whole = static_cast<std::int64_t>(v.secOfWeek);
  return {315964800 + std::int64_t{604800} * v.week + whole - v.leapSeconds,
          v.secOfWeek - static_cast<double>(whole)};
}

// ---- the floor of GetTimeUTC ---------------------------------------------------

// Howard Hinnant's civil_from_days (date_algorithms.html), as published: the
// date of a day count from 1970-01-01.
struct CivilDate {
  std::int64_t y;
  unsigned m, d;
};
inline CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);          // [0, 146096]
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);          // [0, 365]
  const unsigned mp = (5 * doy + 2) / 153;                               // [0, 11]
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;                       // [1, 31]
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;                          // [1, 12]
  return {y + (m <= 2), m, d};
}

// GetTimeUTC's job done plainly, as a function of the same shape (one call per
// conversion, the fields written through references): ToUnix, days and seconds
// of the day by floor division, civil_from_days, the time of day.
[[gnu::noinline]] inline void FloorGetTimeUTC(const GpsValue& v, int& day, int& month,
                                              int& year, int& hour, int& minute,
                                              double& second) {
  const UnixTime u = ToUnix(v);
  std::int64_t days = u.seconds / 86400;
  std::int64_t secOfDay = u.seconds % 86400;
  if (secOfDay < 0) {
    secOfDay += 86400;
    --days;
  }
  const CivilDate c = CivilFromDays(days);
  day = static_cast<int>(c.d);
  month = static_cast<int>(c.m);
  year = static_cast<int>(c.y);
  hour = static_cast<int>(secOfDay / 3600);
  minute = static_cast<int>(secOfDay / 60 % 60);
  second = u.fraction + static_cast<double>(secOfDay % 60);
}

}  // namespace kbench

#endif

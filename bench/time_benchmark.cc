// Time value benchmarks: the UTC conversions against the C library's timegm and
// gmtime_r (and, in time_date_benchmark.cc, Howard Hinnant's date library), the
// cost of a large seconds-of-week value, and the NMEA 0183 setter.
//
// Every comparison is one Paired() benchmark: blocks of calls of the CENTime
// member and of the peer doing the same conversion, alternating.
//
// Baseline, the rows this suite adds to the summary of bench/run.sh:
// BASELINE-TIME-BEGIN
// Medians of 5 interleaved repetitions (min time 0.5 s); memory over 1000000 calls.
// Machine: AMD EPYC (family 25, model 1), KVM guest, 15 cores; c++ (Debian 12.2.0-14+deb12u1) 12.2.0; 2026-12-23 23:08 UTC
// | what | compared with | subject | reference | ratio | goal | result |
// |---|---|---|---|---|---|---|
// | `SetTimeUTC` | date: sys_days / year_month_day, same conversion | 19.0 ns | 18.1 ns | 1.05x | <= 1.50x | PASS |
// | `GetTimeUTC` | date: sys_days / year_month_day, same conversion | 26.9 ns | 34.7 ns | 0.77x | <= 1.50x | PASS |
// | `SetTimeUTC` | timegm, same conversion | 19.4 ns | 68.3 ns | 3.5x faster | >= 2.0x faster | PASS |
// | `GetTimeUTC` | gmtime_r, same conversion | 26.7 ns | 55.3 ns | 2.1x faster | >= 2.0x faster | PASS |
// | `CENTime(0, 1e12, 0)` | `CENTime(0, 1.0, 0)` | 12.0 ns | 7.4 ns | 1.61x | <= 2.00x | PASS |
// | `SetTimeUTC_NMEA0183("123519.25", "230394")` | ns per call | 153 ns | - | - | report | - |
// BASELINE-TIME-END

#include <kalder/CENTime.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

#include "support.h"
#include "time_inputs.h"
#include "time_ops.h"

namespace {

using kbench::kInputs;

void BM_SetTimeUTC_vs_timegm(benchmark::State& state) {
  kbench::SetTimeUTCOp subject;
  int i = 0;
  kbench::Paired(state, kInputs, subject, [&i] {
    const kbench::UtcFields& f = kbench::UtcInputs()[i];
    i = (i + 1) & (kInputs - 1);
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = static_cast<int>(f.second);
    const time_t u = timegm(&tm);
    const double gps =
        (static_cast<double>(u) - 315964800.0) + std::fmod(f.second, 1.0) + f.leapSeconds;
    const kbench::Stored s = kbench::StoreGpsSeconds(gps);
    benchmark::DoNotOptimize(s);
  });
}
BENCHMARK(BM_SetTimeUTC_vs_timegm);

void BM_GetTimeUTC_vs_gmtime_r(benchmark::State& state) {
  kbench::GetTimeUTCOp subject;
  int i = 0;
  kbench::UtcOut o{};
  kbench::Paired(state, kInputs, subject, [&i, &o] {
    const kbench::GpsValue& v = kbench::GpsInputs()[i];
    i = (i + 1) & (kInputs - 1);
    const time_t u = static_cast<time_t>(kbench::UnixSeconds(v));
    std::tm tm{};
    gmtime_r(&u, &tm);
    o.year = tm.tm_year + 1900;
    o.month = tm.tm_mon + 1;
    o.day = tm.tm_mday;
    o.hour = tm.tm_hour;
    o.minute = tm.tm_min;
    o.second = std::fmod(v.secOfWeek, 1.0) + tm.tm_sec;
    benchmark::DoNotOptimize(o);
  });
}
BENCHMARK(BM_GetTimeUTC_vs_gmtime_r);

// A seconds-of-week far outside one week must not cost a loop over the weeks.
void BM_CENTime_Sec1e12_vs_Sec1(benchmark::State& state) {
  double large = 1e12;
  double one = 1.0;
  kbench::Paired(
      state, 256,
      [&large] {
        benchmark::DoNotOptimize(large);
        CENTime t(0, large, 0);
        benchmark::DoNotOptimize(t.m_nWeek);
        benchmark::DoNotOptimize(t.m_dSecOfWeek);
      },
      [&one] {
        benchmark::DoNotOptimize(one);
        CENTime t(0, one, 0);
        benchmark::DoNotOptimize(t.m_nWeek);
        benchmark::DoNotOptimize(t.m_dSecOfWeek);
      });
}
BENCHMARK(BM_CENTime_Sec1e12_vs_Sec1);

void BM_SetTimeUTC_NMEA0183(benchmark::State& state) {
  CENTime t(0, 0.0, 0);
  for (auto _ : state) {
    t.SetTimeUTC_NMEA0183("123519.25", "230394");
    benchmark::DoNotOptimize(t.m_dSecOfWeek);
  }
}
BENCHMARK(BM_SetTimeUTC_NMEA0183)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  using kbench::Compare;
  using kbench::Goal;
  using kbench::Metric;
#ifdef KALDER_BENCH_HAVE_DATE
  const char* kDate = "date: sys_days / year_month_day, same conversion";
#else
  const char* kDate = "date: date/date.h not found at configure time, not built";
#endif
  Compare({"`SetTimeUTC`", kDate, "BM_SetTimeUTC_vs_date", "", Goal::kAtMost, 1.5,
           Metric::kPaired});
  Compare({"`GetTimeUTC`", kDate, "BM_GetTimeUTC_vs_date", "", Goal::kAtMost, 1.5,
           Metric::kPaired});
  Compare({"`SetTimeUTC`", "timegm, same conversion", "BM_SetTimeUTC_vs_timegm", "",
           Goal::kFasterBy, 2.0, Metric::kPaired});
  Compare({"`GetTimeUTC`", "gmtime_r, same conversion", "BM_GetTimeUTC_vs_gmtime_r", "",
           Goal::kFasterBy, 2.0, Metric::kPaired});
  Compare({"`CENTime(0, 1e12, 0)`", "`CENTime(0, 1.0, 0)`", "BM_CENTime_Sec1e12_vs_Sec1", "",
           Goal::kAtMost, 2.0, Metric::kPaired});
  Compare({"`SetTimeUTC_NMEA0183(\"123519.25\", \"230394\")`", "ns per call",
           "BM_SetTimeUTC_NMEA0183/real_time", "", Goal::kReport, 0.0, Metric::kTime});
  return kbench::Main(argc, argv, "GPS time");
}

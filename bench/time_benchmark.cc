// Time value benchmarks: the UTC conversions against the C library's timegm and
// gmtime_r (and, in time_date_benchmark.cc, Howard Hinnant's date library), the
// cost of a large seconds-of-week value, and the NMEA 0183 setter.
//
// Every conversion cycles through the 256 inputs of time_inputs.h and does the
// whole job of the member it is compared with: fields to stored week and
// seconds of week, or stored value to fields.
//
// Baseline (bench/run.sh, medians of 5 interleaved repetitions):
// BASELINE-TIME-BEGIN
// (figures are filled in from the first measured run)
// BASELINE-TIME-END

#include <kalder/CENTime.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

#include "support.h"
#include "time_inputs.h"

namespace {

using kbench::kInputs;

void BM_SetTimeUTC(benchmark::State& state) {
  const kbench::UtcFields* in = kbench::UtcInputs();
  CENTime t(0, 0.0, 0);
  int i = 0;
  for (auto _ : state) {
    const kbench::UtcFields& f = in[i];
    i = (i + 1) & (kInputs - 1);
    t.SetTimeUTC(f.day, f.month, f.year, f.hour, f.minute, f.second, f.leapSeconds);
    benchmark::DoNotOptimize(t.m_nWeek);
    benchmark::DoNotOptimize(t.m_dSecOfWeek);
  }
}
BENCHMARK(BM_SetTimeUTC);

void BM_SetTimeUTC_timegm(benchmark::State& state) {
  const kbench::UtcFields* in = kbench::UtcInputs();
  int i = 0;
  for (auto _ : state) {
    const kbench::UtcFields& f = in[i];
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
  }
}
BENCHMARK(BM_SetTimeUTC_timegm);

void BM_GetTimeUTC(benchmark::State& state) {
  const kbench::GpsValue* in = kbench::GpsInputs();
  CENTime values[kInputs];
  for (int k = 0; k < kInputs; ++k) values[k].SetTime(in[k].week, in[k].secOfWeek, in[k].leapSeconds);
  int i = 0;
  kbench::UtcOut o{};
  for (auto _ : state) {
    values[i].GetTimeUTC(o.day, o.month, o.year, o.hour, o.minute, o.second);
    i = (i + 1) & (kInputs - 1);
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_GetTimeUTC);

void BM_GetTimeUTC_gmtime_r(benchmark::State& state) {
  const kbench::GpsValue* in = kbench::GpsInputs();
  int i = 0;
  kbench::UtcOut o{};
  for (auto _ : state) {
    const kbench::GpsValue& v = in[i];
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
  }
}
BENCHMARK(BM_GetTimeUTC_gmtime_r);

// A seconds-of-week far outside one week must not cost a loop over the weeks.
void BM_CENTime_Sec1(benchmark::State& state) {
  double sec = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sec);
    CENTime t(0, sec, 0);
    benchmark::DoNotOptimize(t.m_nWeek);
  }
}
BENCHMARK(BM_CENTime_Sec1);

void BM_CENTime_Sec1e12(benchmark::State& state) {
  double sec = 1e12;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sec);
    CENTime t(0, sec, 0);
    benchmark::DoNotOptimize(t.m_nWeek);
  }
}
BENCHMARK(BM_CENTime_Sec1e12);

void BM_SetTimeUTC_NMEA0183(benchmark::State& state) {
  CENTime t(0, 0.0, 0);
  for (auto _ : state) {
    t.SetTimeUTC_NMEA0183("123519.25", "230394");
    benchmark::DoNotOptimize(t.m_dSecOfWeek);
  }
}
BENCHMARK(BM_SetTimeUTC_NMEA0183);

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
  Compare({"`SetTimeUTC`", kDate, "BM_SetTimeUTC", "BM_SetTimeUTC_date", Goal::kAtMost, 1.5,
           Metric::kTime});
  Compare({"`GetTimeUTC`", kDate, "BM_GetTimeUTC", "BM_GetTimeUTC_date", Goal::kAtMost, 1.5,
           Metric::kTime});
  Compare({"`SetTimeUTC`", "timegm, same conversion", "BM_SetTimeUTC", "BM_SetTimeUTC_timegm",
           Goal::kFasterBy, 2.0, Metric::kTime});
  Compare({"`GetTimeUTC`", "gmtime_r, same conversion", "BM_GetTimeUTC",
           "BM_GetTimeUTC_gmtime_r", Goal::kFasterBy, 2.0, Metric::kTime});
  Compare({"`CENTime(0, 1e12, 0)`", "`CENTime(0, 1.0, 0)`", "BM_CENTime_Sec1e12",
           "BM_CENTime_Sec1", Goal::kAtMost, 2.0, Metric::kTime});
  Compare({"`SetTimeUTC_NMEA0183(\"123519.25\", \"230394\")`", "ns per call",
           "BM_SetTimeUTC_NMEA0183", "", Goal::kReport, 0.0, Metric::kTime});
  return kbench::Main(argc, argv, "GPS time");
}

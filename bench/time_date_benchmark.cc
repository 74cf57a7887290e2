// Howard Hinnant's date library doing the conversions of SetTimeUTC and
// GetTimeUTC. Built only when CMake finds date/date.h.

#include <benchmark/benchmark.h>
#include <date/date.h>

#include <chrono>

#include "support.h"
#include "time_inputs.h"
#include "time_ops.h"

namespace {

using kbench::kInputs;

// The library only turns calendar fields into whole seconds since 1970; FromUnix then derives week
// and seconds of week, as in the timegm reference.
void BM_SetTimeUTC_vs_date(benchmark::State& state) {
  using namespace std::chrono;
  kbench::SetTimeUTCOp subject;
  int i = 0;
  // A block is kInputs calls, so each block covers the whole table once and leaves i back at 0.
  kbench::Paired(state, kInputs, subject, [&i] {
    const kbench::UtcFields& f = kbench::UtcInputs()[i];
    i = (i + 1) & (kInputs - 1);
    // sys_seconds counts whole seconds, so 59.25 adds 59 here and its 0.25 reaches FromUnix
    // separately.
    const date::sys_seconds tp =
        date::sys_days{date::year{f.year} / static_cast<unsigned>(f.month) /
                       static_cast<unsigned>(f.day)} +
        hours{f.hour} + minutes{f.minute} + seconds{static_cast<int>(f.second)};
    const kbench::Stored s = kbench::FromUnix(tp.time_since_epoch().count(),
                                              kbench::Fraction(f.second), f.leapSeconds);
    benchmark::DoNotOptimize(s);
  });
}
// The comparison table looks this benchmark up by name, so a rename must be repeated in the
// Compare call.
BENCHMARK(BM_SetTimeUTC_vs_date);

void BM_GetTimeUTC_vs_date(benchmark::State& state) {
  using namespace std::chrono;
  kbench::GetTimeUTCOp subject;
  int i = 0;
  kbench::UtcOut o{};
  kbench::Paired(state, kInputs, subject, [&i, &o] {
    const kbench::UnixTime u = kbench::ToUnix(kbench::GpsInputs()[i]);
    i = (i + 1) & (kInputs - 1);
    const date::sys_seconds tp{seconds{u.seconds}};
    // Week 0, second 0 with offset 18 gives 315964782: day 3656 (1980-01-05), leaving 86382 s, or
    // 23:59:42.
    const date::sys_days dp = date::floor<date::days>(tp);
    const date::year_month_day ymd{dp};
    const date::hh_mm_ss<seconds> hms{tp - dp};
    o.year = static_cast<int>(ymd.year());
    // date::month converts explicitly to unsigned only, hence the two casts.
    o.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    o.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    o.hour = static_cast<int>(hms.hours().count());
    o.minute = static_cast<int>(hms.minutes().count());
    o.second = u.fraction + static_cast<double>(hms.seconds().count());
    benchmark::DoNotOptimize(o);
  });
}
BENCHMARK(BM_GetTimeUTC_vs_date);

}  // namespace

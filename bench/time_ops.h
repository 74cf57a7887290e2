// The operations the time benchmarks compare: the CENTime members and the same
// conversions done with the C library (and, in time_date_benchmark.cc, with
// Howard Hinnant's date library). Each cycles through the inputs of
// time_inputs.h and does the whole job of the member it stands for: fields to
// stored week and seconds of week, or a stored value to fields.
#ifndef KALDER_BENCH_TIME_OPS_H
#define KALDER_BENCH_TIME_OPS_H

#include <kalder/CENTime.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

#include "time_inputs.h"

namespace kbench {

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

}  // namespace kbench

#endif

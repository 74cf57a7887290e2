// Inputs of the time benchmarks: 256 UTC instants between 1980 and 2040 with
// fractional seconds, as calendar fields and as the NMEA 0183 texts of the same
// fields, and 256 GPS values; cycled through so that no conversion can be folded
// away.
#ifndef KALDER_BENCH_TIME_INPUTS_H
#define KALDER_BENCH_TIME_INPUTS_H

#include <cstdint>
#include <cstdio>

namespace kbench {

struct UtcFields {
  int day, month, year, hour, minute;
  double second;
  int leapSeconds;
};

struct GpsValue {
  int week;
  double secOfWeek;
  int leapSeconds;
};

struct UtcOut {
  int day, month, year, hour, minute;
  double second;
};

// An NMEA time field "hhmmss.sss" and date field "ddmmyy".
struct NmeaTexts {
  char time[16];
  char date[8];
};

constexpr int kInputs = 256;
static_assert((kInputs & (kInputs - 1)) == 0, "the inputs are cycled with a mask");

// Valid calendar fields (days 1-28 so that every month has them).
inline const UtcFields* UtcInputs() {
  static UtcFields inputs[kInputs];
  static const bool filled = [] {
    std::uint32_t x = 12345u;
    auto next = [&x](std::uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return static_cast<int>((x >> 8) % n);
    };
    for (UtcFields& f : inputs) {
      f.year = 1980 + next(61);
      f.month = 1 + next(12);
      f.day = 1 + next(28);
      f.hour = next(24);
      f.minute = next(60);
      f.second = next(60) + next(1000) / 1000.0;
      f.leapSeconds = 18;
    }
    return true;
  }();
  (void)filled;
  return inputs;
}

// The fields of UtcInputs() as a receiver sends them (two-digit years 80-99 are
// 1980-1999, 00-40 are 2000-2040).
inline const NmeaTexts* NmeaInputs() {
  static NmeaTexts inputs[kInputs];
  static const bool filled = [] {
    for (int k = 0; k < kInputs; ++k) {
      const UtcFields& f = UtcInputs()[k];
      std::snprintf(inputs[k].time, sizeof inputs[k].time, "%02d%02d%06.3f", f.hour, f.minute,
                    f.second);
      std::snprintf(inputs[k].date, sizeof inputs[k].date, "%02d%02d%02d", f.day, f.month,
                    f.year % 100);
    }
    return true;
  }();
  (void)filled;
  return inputs;
}

// GPS weeks 0-3300 with seconds of week, leap offset 18.
inline const GpsValue* GpsInputs() {
  static GpsValue inputs[kInputs];
  static const bool filled = [] {
    std::uint32_t x = 777u;
    auto next = [&x](std::uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return static_cast<int>((x >> 8) % n);
    };
    for (GpsValue& v : inputs) {
      v.week = next(3300);
      v.secOfWeek = next(604800) + next(1000) / 1000.0;
      v.leapSeconds = 18;
    }
    return true;
  }();
  (void)filled;
  return inputs;
}

}  // namespace kbench

#endif

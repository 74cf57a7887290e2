// Carrying whole weeks out of a seconds-of-week value.
#ifndef KALDER_TIME_WEEK_NORMALISE_H
#define KALDER_TIME_WEEK_NORMALISE_H

#include <cstdint>

namespace kalder::time_detail {

struct WeekTime {
  int week;
  double secOfWeek;
};

// week + secOfWeek / 604800 as a week and seconds in [0.0, 604800.0).
//
// For every finite secOfWeek whose resulting week fits an int, the seconds have
// the same bits as carrying one week at a time (subtracting 604800.0 while
// >= 604800.0, then adding it while < 0.0), in a fixed number of steps. The one
// exception to "the same bits" is a negative secOfWeek so small that
// secOfWeek + 604800.0 rounds to 604800.0: carrying one week at a time would end
// on exactly 604800.0, outside the range; that is carried on to 0.0 of the next
// week, the same instant.
//
// Values that do not fit: NaN seconds give week 0, 0.0 s (the GPS epoch); a
// resulting week above INT_MAX, or +infinity, gives week INT_MAX, 0.0 s; below
// INT_MIN, or -infinity, week INT_MIN, 0.0 s. week may be any value within
// +-2^40.
WeekTime NormaliseWeek(std::int64_t week, double secOfWeek) noexcept;

}  // namespace kalder::time_detail

#endif

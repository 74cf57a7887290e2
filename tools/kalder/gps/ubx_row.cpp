#include "gps/ubx_row.h"

#include <kalder/CENTime.h>

#include "gps/calendar.h"

namespace kalder_tool {
namespace {

// t set to the GPS-scale instant gpsMs + ns with leap offset offset.
void SetGps(CENTime& t, std::int64_t gpsMs, std::int32_t ns, int offset) {
  const std::int64_t week = FloorDiv(gpsMs, kMsPerWeek);
  const std::int64_t msOfWeek = gpsMs - week * kMsPerWeek;
  // The milliseconds exact in a double, the nanoseconds added after them.
  t.SetTime(static_cast<int>(week), static_cast<double>(msOfWeek) / 1000.0 + ns * 1e-9, offset);
}

}  // namespace

bool FillUbxTime(TimeRow& row, const UbxTime& time, ReceiverLeap& leap, const LeapChoice& table) {
  if (!time.hasInstant) return false;
  const UbxInstant& at = time.instant;
  CENTime t;
  ReceiverLeap::Decision d;
  if (at.scale == UbxInstant::Scale::Gps) {
    d = leap.AtGps(static_cast<double>(at.ms) / 1000.0 + at.ns * 1e-9);
    SetGps(t, at.ms, at.ns, d.offset);
  } else {
    d = leap.AtUtc(static_cast<double>(at.ms) / 1000.0 + at.ns * 1e-9);
    // An inserted second 60 is the second after 59 on the GPS scale, at the
    // offset before the step (timerow.h ApplyLeap).
    SetGps(t, at.ms - kGpsEpochUnixMs + d.offset * std::int64_t{1000} + (at.secondSixty ? 1000 : 0), at.ns,
           d.offset);
  }
  FillTime(row, t, table, !d.receiver);
  if (d.receiver) row.leapSource = LeapSource::Receiver;
  row.sentence = UbxMessageName(time.message);
  row.valid = time.valid ? Validity::Valid : Validity::Invalid;
  row.checksum = true;
  return true;
}

}  // namespace kalder_tool

#include "gps/ubx_row.h"

#include <kalder/CENTime.h>

#include "gps/calendar.h"

namespace kalder_tool {
namespace {

// The whole milliseconds of an instant on the GPS scale. An inserted second 60
// is the second after 59 there, at the offset before the step (timerow.h
// ApplyLeap).
std::int64_t GpsMs(const UbxInstant& at, int offset) {
  if (at.scale == UbxInstant::Scale::Gps) return at.ms;
  return at.ms - kGpsEpochUnixMs + offset * std::int64_t{1000} + (at.secondSixty ? 1000 : 0);
}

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
  const double seconds = static_cast<double>(at.ms) / 1000.0 + at.ns * 1e-9;
  const ReceiverLeap::Decision d = at.scale == UbxInstant::Scale::Gps ? leap.AtGps(seconds) : leap.AtUtc(seconds);
  SetGps(t, GpsMs(at, d.offset), at.ns, d.offset);
  FillTime(row, t, table, !d.receiver);
  if (d.receiver) row.leapSource = LeapSource::Receiver;
  row.sentence = UbxMessageName(time.message);
  row.tableSentence = UbxMessageShortName(time.message);
  row.dateSource = DateSource::Sentence;
  row.valid = time.valid ? Validity::Valid : Validity::Invalid;
  row.checksum = true;
  row.hasTacc = time.hasTacc;
  row.taccNs = time.taccNs;
  row.hasQerr = time.hasQerr;
  row.qerrPs = time.qerrPs;
  return true;
}

double UbxGpsSeconds(const UbxTime& time, int offset) {
  return static_cast<double>(GpsMs(time.instant, offset)) / 1000.0 + time.instant.ns * 1e-9;
}

void TakeReceiverLeap(TimeRow& row, ReceiverLeap& leap) {
  if (!leap.Known()) return;
  // The row's UTC, second 59 for an inserted second 60 as the rule takes it.
  const std::int64_t utcMs =
      row.gpsMs - std::int64_t{row.leap} * 1000 + kGpsEpochUnixMs - (row.utc.second == 60 ? 1000 : 0);
  const ReceiverLeap::Decision d = leap.AtUtc(static_cast<double>(utcMs) / 1000.0);
  if (!d.receiver) return;
  row.gpsMs += std::int64_t{d.offset - row.leap} * 1000;
  const std::int64_t week = FloorDiv(row.gpsMs, kMsPerWeek);
  row.week = static_cast<int>(week);
  row.sowMs = row.gpsMs - week * kMsPerWeek;
  row.leap = d.offset;
  row.leapSource = LeapSource::Receiver;
}

}  // namespace kalder_tool

// One row of kalder monitor: a sentence's time on the GPS scale, with the leap
// offset the host applied, and the forms it is shown in.
#ifndef KALDER_TOOL_TIMEROW_H
#define KALDER_TOOL_TIMEROW_H

#include <cstdint>
#include <string>
#include <string_view>

#include <kalder/CENTime.h>

#include "gps/dater.h"
#include "gps/leap.h"
#include "gps/rollover.h"
#include "gps/sentence.h"

namespace kalder_tool {

// t holds a UTC instant on the GPS scale with leap offset 0 (as the library's UTC
// and NMEA setters leave it). Afterwards it holds the GPS time GPS = UTC + offset,
// with the offset that the choice gives for that UTC instant.
//
// The library reads second 60 as the first second of the next minute, so a caller
// with a leap second (23:59:60.5) hands the library second 59 (23:59:59.5) and
// sets secondSixty: the offset is then the one before the step, and one second is
// added on the GPS scale (2016-12-31 23:59:60.5 is GPS 1167264017.5, offset 17).
void ApplyLeap(CENTime& t, const LeapChoice& leap, bool secondSixty = false);

// t rounded to whole milliseconds, the digits every form shows, with the carry
// into the next week: week 1930, 604799.9999 s is week 1931, 0.000 s. A rounding
// across a leap step takes the offset of the rounded time (GPS 1167264017.9996,
// offset 17, rounds to 1167264018.000, offset 18: 2017-01-01 00:00:00.000 UTC).
CENTime RoundedToMs(const CENTime& t, const LeapChoice& leap);

// UTC seconds since 1970 of t (GPS - offset): inside an inserted second this is
// the first second after it.
double UtcUnix(const CENTime& t);

// A time field on a date as the kernel's clock counts it, for the samples the
// host's clock is set from: nanoseconds since 1970, 86400 s to the day, so that
// inside an inserted second (23:59:60.25) it is the second before it again
// (23:59:59.25), moved on by whole rollover cycles. Integers all through: the
// fraction is rounded to the nanosecond, and ".014" is 14000000 ns, exactly.
std::int64_t KernelUtcNs(const CivilDate& date, const NmeaTime& time, int rolloverCycles = 0);

// The UTC instant of t as ISO 8601 with milliseconds: "2017-01-01T00:00:00.250Z",
// or "2016-12-31T23:59:60.500Z" inside an inserted second. t must be rounded
// (RoundedToMs) first for the digits to carry.
std::string FormatUtc(const CENTime& t, const LeapChoice& leap);

// The same UTC instant as its fields, for a caller that writes the digits
// itself: second 60 inside an inserted second, milliseconds 0-999.
struct UtcForm {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};
UtcForm UtcFormOf(const CENTime& t, const LeapChoice& leap);

// Why a date a receiver sent is suspect. reference: what the rollover check
// compares with (gps/rollover.h), or nullptr for no such check.
enum class Suspicion {
  None,
  BeforeEpoch,  // before 1980-01-06 00:00:00 (a boot default such as 050180)
  Rollover,     // whole 1024-week cycles before the reference
  Fixed,        // a rollover moved on by --fix-rollover
};
// gpsSeconds: the date on the GPS scale. For Rollover, *cycles is the number of
// cycles (RolloverCycles).
Suspicion SuspectDate(double gpsSeconds, const RolloverReference* reference, int* cycles);

// The suspicion as the rows print it: "", "before-epoch", "rollover", or
// "fixed +N×1024w" for a date moved on by N rollovers, written into text (at
// least kSuspicionText bytes).
constexpr std::size_t kSuspicionText = 32;
std::string_view SuspicionText(Suspicion suspicion, int rolloverSteps, char* text);

using Validity = FixValidity;  // Unknown: ZDA, which has no such field

struct TimeRow {
  std::int64_t line = 0;
  std::uint64_t offset = 0;   // stream offset of its first byte: the "$", or a frame's sync
  std::string_view sentence;  // address, "GPRMC"; the text must outlive the row
  std::string_view tableSentence;  // the table's, where sentence is longer ("TIMEGPS"); empty: sentence
  UtcForm utc;
  int week = 0;                // shown, rounded to the millisecond
  std::int64_t sowMs = 0;      // seconds of week, in milliseconds
  std::int64_t gpsMs = 0;      // GPS seconds, in milliseconds
  int leap = 0;
  LeapSource leapSource = LeapSource::BuiltIn;
  DateSource dateSource = DateSource::Sentence;
  Validity valid = Validity::Unknown;
  bool checksum = true;        // false: the sentence came without "*hh"
  bool hasOffset = false;      // live sources only
  double offsetMs = 0.0;       // host clock minus the sentence's time
  Suspicion suspect = Suspicion::None;
  int rolloverSteps = 0;       // for Suspicion::Fixed: the 1024-week steps added
  bool hasTacc = false;        // the time's accuracy, as a UBX message states it
  std::uint32_t taccNs = 0;
  bool hasQerr = false;        // TIM-TP: the pulse's quantisation error
  std::int32_t qerrPs = 0;
};

// The time columns of a row from a GPS time.
// warnExpired: as LeapChoice::SourceAt's warn.
void FillTime(TimeRow& row, const CENTime& t, const LeapChoice& leap, bool warnExpired = true);

// The time columns of rows from UTC dates and times of day as receivers send
// them, in integer milliseconds: GPS = UTC + the choice's offset at that UTC
// instant, the columns as FillTime gives them for the same instant. The day
// count of the latest date and the leap span of the latest instant are kept,
// so that the rows of a stream cost a few integer steps each.
class TimeColumns {
public:
  explicit TimeColumns(const LeapChoice& leap);
  // False, with row as it was, for the times FillTime must take: second 60, and
  // digits beyond the millisecond, which round.
  bool Fill(TimeRow& row, const CivilDate& date, const NmeaTime& time, bool warnExpired = true);

private:
  const LeapChoice& m_leap;
  CivilDate m_date{0, 0, 0};  // no real date: the first one is counted
  std::int64_t m_dateMs = 0;  // its midnight in UTC ms since 1970
  LeapSpan m_span;
  std::int64_t m_expiryMs = INT64_MAX;  // where SourceAt begins to say Expired
};

}  // namespace kalder_tool

#endif

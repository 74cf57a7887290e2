// Rewriting the time and date of a time sentence (kalder replay --retime): the
// host's clock made into the UTC a receiver writes, and that into a sentence.
#ifndef KALDER_TOOL_GPS_RETIME_H
#define KALDER_TOOL_GPS_RETIME_H

#include <cstdint>
#include <string>
#include <string_view>

#include "gps/calendar.h"
#include "gps/sentence.h"

namespace kalder_tool {

// The UTC a retimed sentence says: a date and the milliseconds into it,
// 86400000 to 86400999 inside an inserted second (23:59:60).
struct RetimedUtc {
  CivilDate date;
  std::int64_t msOfDay = 0;
};

// How a rehearsal's receiver differs from the host's clock.
//   leap, leapDay (--leap-at): a second inserted at the end of that UTC day.
//     The host's clock, which knows nothing of it, reads the next day's first
//     second then: that second says 23:59:60, and every later one a second
//     less than the host's clock, as a receiver's UTC reads against it.
//   weekOffset (--week-offset): whole weeks added to every date, the time of
//     day unchanged: -1024 is a receiver whose 10-bit week counter wrapped.
struct RetimeRule {
  bool leap = false;
  CivilDate leapDay;
  std::int64_t weekOffset = 0;
};

// The UTC that the rule makes of a host clock reading (ms since 1970, 86400 s
// a day). With no leap and no offset, the reading's own date and time of day.
//
//     leapDay 2016-12-31: 1483228799500 -> 2016-12-31 86399500 (23:59:59.5)
//                         1483228800500 -> 2016-12-31 86400500 (23:59:60.5)
//                         1483228801500 -> 2017-01-01      500 (00:00:00.5)
//     weekOffset -1024:   1554595351420 -> 1999-08-22   151420 (00:02:31.42)
RetimedUtc RetimedUtcOf(std::int64_t hostMs, const RetimeRule& rule);

// Appends text, a whole sentence of kind from its "$" (with or without "*hh"),
// with its time and date fields set to utc. The time keeps the number of
// decimals it had, the instant cut (never rounded up) to them: 12:00:05.999
// into "hhmmss.s" is "120005.9". A date that was empty stays empty. With
// checksum the "*hh" is made again; without, none is added.
void AppendRetimed(std::string& out, std::string_view text, const SentenceKind& kind, bool checksum,
                   const RetimedUtc& utc);

}  // namespace kalder_tool

#endif

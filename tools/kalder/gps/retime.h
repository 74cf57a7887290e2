// Rewriting the time and date of a time sentence (kalder replay --retime).
#ifndef KALDER_TOOL_GPS_RETIME_H
#define KALDER_TOOL_GPS_RETIME_H

#include <cstdint>
#include <string>
#include <string_view>

#include "gps/sentence.h"

namespace kalder_tool {

// Appends text, a whole sentence of kind from its "$" (with or without "*hh"),
// with its time and date fields set to the UTC instant utcMs (milliseconds since
// 1970-01-01). The time keeps the number of decimals it had, the instant cut
// (never rounded up) to them: 12:00:05.999 into "hhmmss.s" is "120005.9". A date
// that was empty stays empty. With checksum the "*hh" is made again; without,
// none is added.
void AppendRetimed(std::string& out, std::string_view text, const SentenceKind& kind, bool checksum,
                   std::int64_t utcMs);

}  // namespace kalder_tool

#endif

// Rewriting the times of UBX time messages (kalder replay --retime), beside the
// sentences' (gps/retime.h): all the time fields of a frame move by one shift,
// and the checksum is made again.
//
// What moves (gps/ubx.h has the layouts):
//   NAV-TIMEGPS  iTOW and week, the week carried; fTOW is kept, the shift being
//                whole milliseconds;
//   NAV-TIMEUTC  iTOW, and the UTC date and time with nano (the shift's part
//                below a second goes to nano, which keeps its sign convention
//                for a shift of whole seconds);
//   NAV-PVT      the same;
//   TIM-TP       towMS and week, by the UTC shift in a UTC time base;
//   NAV-TIMELS   iTOW.
// An iTOW without a week beside it stays within its week (0 to 604799999).
#ifndef KALDER_TOOL_GPS_UBX_RETIME_H
#define KALDER_TOOL_GPS_UBX_RETIME_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kalder_tool {

struct UbxShift {
  std::int64_t gpsMs = 0;  // for the fields on the GPS scale
  // For the UTC fields: gpsMs less the leap seconds inserted between the old and
  // the new instant (the new GPS - UTC less the old).
  std::int64_t utcMs = 0;
};

// Appends frame, a whole UBX frame with a good checksum, moved by shift; true
// when it was rewritten. Appended as it is: any other message, one too short for
// its fields, and one whose week would leave its field's range. UTC fields that
// name no real instant are kept while the rest of their frame moves.
bool AppendRetimedUbx(std::string& out, std::string_view frame, const UbxShift& shift);

}  // namespace kalder_tool

#endif

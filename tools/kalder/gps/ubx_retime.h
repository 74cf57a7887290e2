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

// A leap second played into a receiver's messages (--leap-at), for the frame at
// data, whole and with a good checksum (its checksum is made again):
//   NAV-TIMEGPS  leapS one more, once the second has been inserted;
//   NAV-TIMELS   currLs the same; lsChange +1 and timeToLsEvent secondsToEvent
//                (negative once past), both said valid, their source GPS (2).
// Other messages are left alone.
struct UbxLeapPlay {
  bool inserted = false;             // the second is behind the frame's instant
  std::int32_t secondsToEvent = 0;   // until the inserted second begins (0 inside it)
};
void PlayUbxLeap(unsigned char* data, std::size_t size, const UbxLeapPlay& leap);

}  // namespace kalder_tool

#endif

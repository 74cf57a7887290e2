#include "gps/ubx_retime.h"

#include "gps/calendar.h"
#include "gps/frames.h"

namespace kalder_tool {
namespace {

void PutU4(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU2(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// A time of week moved, within its week.
std::uint32_t MovedTow(std::uint32_t tow, std::int64_t shiftMs) {
  const std::int64_t moved = static_cast<std::int64_t>(tow) + shiftMs;
  return static_cast<std::uint32_t>(moved - FloorDiv(moved, kMsPerWeek) * kMsPerWeek);
}

// Week and time of week moved together; false when the week leaves [0, maxWeek].
bool MoveWeekTow(unsigned char* week, unsigned char* tow, bool signedWeek, std::int64_t shiftMs,
                 std::int64_t maxWeek) {
  const unsigned raw = week[0] | week[1] << 8;
  const std::int64_t w = signedWeek && raw >= 0x8000 ? static_cast<std::int64_t>(raw) - 0x10000 : raw;
  const std::int64_t total = w * kMsPerWeek + LittleU4(tow) + shiftMs;
  const std::int64_t newWeek = FloorDiv(total, kMsPerWeek);
  if (newWeek < 0 || newWeek > maxWeek) return false;
  PutU2(week, static_cast<unsigned>(newWeek));
  PutU4(tow, static_cast<std::uint32_t>(total - newWeek * kMsPerWeek));
  return true;
}

// UTC fields (year U2 at p, then month, day, hour, minute, second) and nano
// (I4 at nano) moved: the whole seconds of the shift move the fields, the rest
// adds to nano, which gives a second to them when it reaches one. Kept when they
// name no real instant. Second 60 moves as the second after 59.
void MoveUtcFields(unsigned char* p, unsigned char* nano, std::int64_t shiftMs) {
  const CivilDate date{p[0] | p[1] << 8, p[2], p[3]};
  if (!IsRealDate(date) || p[4] > 23 || p[5] > 59 || p[6] > 60) return;
  std::int64_t seconds = DaysFromCivil(date) * kSecondsPerDay + (p[4] * 60 + p[5]) * 60 + p[6] +
                         FloorDiv(shiftMs, 1000);
  std::int64_t ns = static_cast<std::int32_t>(LittleU4(nano)) + (shiftMs - FloorDiv(shiftMs, 1000) * 1000) * 1000000;
  if (ns >= 1000000000) {
    ns -= 1000000000;
    ++seconds;
  }
  CivilDate moved;
  std::int64_t msOfDay = 0;
  SplitUtcMs(seconds * 1000, moved, msOfDay);
  if (moved.year < 0 || moved.year > 0xFFFF) return;
  const std::int64_t second = msOfDay / 1000;
  PutU2(p, static_cast<unsigned>(moved.year));
  p[2] = static_cast<unsigned char>(moved.month);
  p[3] = static_cast<unsigned char>(moved.day);
  p[4] = static_cast<unsigned char>(second / 3600);
  p[5] = static_cast<unsigned char>(second / 60 % 60);
  p[6] = static_cast<unsigned char>(second % 60);
  PutU4(nano, static_cast<std::uint32_t>(static_cast<std::int32_t>(ns)));
}

}  // namespace

bool AppendRetimedUbx(std::string& out, std::string_view frame, const UbxShift& shift) {
  const std::size_t start = out.size();
  out.append(frame.data(), frame.size());
  if (frame.size() < kUbxOverhead) return false;
  auto* f = reinterpret_cast<unsigned char*>(&out[start]);
  const std::size_t length = frame.size() - kUbxOverhead;
  unsigned char* p = f + kUbxHeader;
  const unsigned id = f[2] << 8 | f[3];
  bool moved = true;
  switch (id) {
    case 0x0120:  // NAV-TIMEGPS: week I2, used from 0 on
      moved = length >= 16 && MoveWeekTow(p + 8, p, true, shift.gpsMs, 0x7FFF);
      break;
    case 0x0121:  // NAV-TIMEUTC
      if (length < 20) return false;
      PutU4(p, MovedTow(LittleU4(p), shift.gpsMs));
      MoveUtcFields(p + 12, p + 8, shift.utcMs);
      break;
    case 0x0107:  // NAV-PVT
      if (length < 84) return false;
      PutU4(p, MovedTow(LittleU4(p), shift.gpsMs));
      MoveUtcFields(p + 4, p + 16, shift.utcMs);
      break;
    case 0x0D01:  // TIM-TP: week U2
      moved = length >= 16 && MoveWeekTow(p + 12, p, false, (p[14] & 0x01) ? shift.utcMs : shift.gpsMs, 0xFFFF);
      break;
    case 0x0126:  // NAV-TIMELS
      if (length < 24) return false;
      PutU4(p, MovedTow(LittleU4(p), shift.gpsMs));
      break;
    default: return false;
  }
  if (!moved) {
    out.replace(start, frame.size(), frame.data(), frame.size());
    return false;
  }
  PutU2(f + kUbxHeader + length, UbxChecksum(f + 2, length + 4));
  return true;
}

void PlayUbxLeap(unsigned char* f, std::size_t size, const UbxLeapPlay& leap) {
  if (size < kUbxOverhead) return;
  const std::size_t length = size - kUbxOverhead;
  unsigned char* p = f + kUbxHeader;
  const unsigned id = f[2] << 8 | f[3];
  const unsigned char more = leap.inserted ? 1 : 0;
  if (id == 0x0120 && length >= 16) {
    p[10] = static_cast<unsigned char>(p[10] + more);
  } else if (id == 0x0126 && length >= 24) {
    p[9] = static_cast<unsigned char>(p[9] + more);
    p[10] = 2;
    p[11] = 1;
    PutU4(p + 12, static_cast<std::uint32_t>(leap.secondsToEvent));
    p[23] = static_cast<unsigned char>(p[23] | 0x02);
  } else {
    return;
  }
  PutU2(f + kUbxHeader + length, UbxChecksum(f + 2, length + 4));
}

}  // namespace kalder_tool

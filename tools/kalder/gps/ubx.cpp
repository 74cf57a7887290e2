/*
 * Reads the payload of a UBX frame into a UbxTime, with no state kept between calls. ReadUbxTime
 * looks up the frame's class and id in kKinds, checks the payload length against that row and
 * hands the payload to the message's reader. The readers check no lengths themselves and rely on
 * that step. Where one yields an instant, Instant builds it, reached through UtcFields when the
 * message carries calendar fields.
 */
#include "gps/ubx.h"

#include <cstddef>

#include "gps/calendar.h"
#include "gps/frames.h"

namespace kalder_tool {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;

struct Kind {
  unsigned char cls, id;
  // The only bounds check the readers have: one that takes a byte at or past this offset needs a
  // larger value here. ReadTimeLs takes p[23], hence 24.
  std::size_t least;  // the payload bytes its fields take
  UbxMessage message;
  const char* name;
  const char* shortName;  // within the 80-column table's SENTENCE
};

constexpr Kind kKinds[] = {
    {0x01, 0x20, 16, UbxMessage::NavTimeGps, "UBX-NAV-TIMEGPS", "TIMEGPS"},
    {0x01, 0x21, 20, UbxMessage::NavTimeUtc, "UBX-NAV-TIMEUTC", "TIMEUTC"},
    {0x01, 0x07, 84, UbxMessage::NavPvt, "UBX-NAV-PVT", "NAV-PVT"},
    {0x0D, 0x01, 16, UbxMessage::TimTp, "UBX-TIM-TP", "TIM-TP"},
    {0x01, 0x26, 24, UbxMessage::NavTimeLs, "UBX-NAV-TIMELS", "TIMELS"},
};

std::uint32_t U4(const unsigned char* p) { return LittleU4(p); }
std::int32_t I4(const unsigned char* p) { return static_cast<std::int32_t>(LittleU4(p)); }
std::uint16_t U2(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::int16_t I2(const unsigned char* p) { return static_cast<std::int16_t>(U2(p)); }
std::int8_t I1(const unsigned char* p) { return static_cast<std::int8_t>(p[0]); }

// ms and ns of a count of ms plus a signed count of ns, ns brought into 0-999999.
UbxInstant Instant(UbxInstant::Scale scale, std::int64_t ms, std::int64_t ns) {
  // Division truncates toward zero, so a negative ns can leave a negative remainder, and one more
  // millisecond is then borrowed: -1500000 gives carry -1 and ns -500000, then carry -2 and ns
  // 500000.
  std::int64_t carry = ns / kNsPerMs;
  ns -= carry * kNsPerMs;
  if (ns < 0) {
    ns += kNsPerMs;
    --carry;
  }
  UbxInstant t;
  t.scale = scale;
  t.ms = ms + carry;
  t.ns = static_cast<std::int32_t>(ns);
  return t;
}

// UTC fields (year at p, then month, day, hour, minute, second) and nano: false
// when they name no real time.
bool UtcFields(const unsigned char* p, std::int32_t nano, UbxInstant& t) {
  const CivilDate date{U2(p), p[2], p[3]};
  const int hour = p[4], minute = p[5], second = p[6];
  if (!IsRealDate(date) || hour > 23 || minute > 59 || second > 60 || nano < -1000000000 || nano > 1000000000) {
    return false;
  }
  const bool sixty = second == 60;
  const std::int64_t ms =
      DaysFromCivil(date) * kMsPerDay + ((hour * 60 + minute) * 60 + (sixty ? 59 : second)) * std::int64_t{1000};
  // A negative nano can reach back over midnight: 00:00:00 with nano -1 becomes 999999 ns in the
  // last millisecond of the day before.
  t = Instant(UbxInstant::Scale::Utc, ms, nano);
  // Set after Instant, whose result replaces the whole struct and has this flag false.
  t.secondSixty = sixty;
  return true;
}

void ReadTimeGps(const unsigned char* p, UbxTime& t) {
  t.towMs = U4(p);
  t.hasWeek = true;
  t.week = I2(p + 8);
  t.hasInstant = true;
  t.instant = Instant(UbxInstant::Scale::Gps, t.week * kMsPerWeek + t.towMs, I4(p + 4));
  // The instant is built from week and time of week, hence both bits. It is filled in even when
  // they are clear, so hasInstant alone does not vouch for it.
  t.valid = (p[11] & 0x03) == 0x03;
  t.hasTacc = true;
  t.taccNs = U4(p + 12);
  t.hasLeap = true;
  t.leap = I1(p + 10);
  t.leapValid = (p[11] & 0x04) != 0;
}

void ReadTimeUtc(const unsigned char* p, UbxTime& t) {
  t.towMs = U4(p);
  t.hasTacc = true;
  t.taccNs = U4(p + 4);
  t.hasInstant = UtcFields(p + 12, I4(p + 8), t.instant);
  t.valid = t.hasInstant && (p[19] & 0x07) == 0x07;
}

void ReadPvt(const unsigned char* p, UbxTime& t) {
  t.towMs = U4(p);
  t.hasTacc = true;
  t.taccNs = U4(p + 12);
  t.hasInstant = UtcFields(p + 4, I4(p + 16), t.instant);
  t.valid = t.hasInstant && (p[11] & 0x03) == 0x03;
}

void ReadTimTp(const unsigned char* p, UbxTime& t) {
  t.towMs = U4(p);
  t.hasWeek = true;
  t.week = U2(p + 12);
  const unsigned flags = p[14];
  t.utcBase = (flags & 0x01) != 0;
  t.gnss = p[15] & 0x0F;
  t.hasQerr = (flags & 0x10) == 0;
  t.qerrPs = I4(p + 8);
  // True even when no instant follows, as for a GNSS base other than GPS, so hasInstant must be
  // tested too.
  t.valid = true;
  // towSubMS counts 2^-32 ms: below 1e6 ns, cut to the ns.
  const std::int64_t subNs = static_cast<std::int64_t>((std::uint64_t{U4(p + 4)} * 1000000) >> 32);
  const std::int64_t ms = t.week * kMsPerWeek + t.towMs;
  if (t.utcBase) {
    // UTC weeks from 1980-01-06 00:00:00 UTC, 86400 s a day.
    t.hasInstant = true;
    // The Utc scale counts from 1970, so the 1980 epoch is added; the Gps scale starts at 1980 and
    // needs no shift.
    t.instant = Instant(UbxInstant::Scale::Utc, kGpsEpochUnixMs + ms, subNs);
  } else if (t.gnss == 0) {
    t.hasInstant = true;
    t.instant = Instant(UbxInstant::Scale::Gps, ms, subNs);
  }
}

void ReadTimeLs(const unsigned char* p, UbxTime& t) {
  t.towMs = U4(p);
  const unsigned source = p[8];
  t.hasLeap = true;
  t.leap = I1(p + 9);
  t.firmwareDefault = source == 0;
  t.leapValid = (p[23] & 0x01) != 0 && source != 0;
  t.hasAnnouncement = (p[23] & 0x02) != 0;
  // This and secondsToEvent are stored whatever the validity bit says; hasAnnouncement tells
  // whether to use them.
  t.leapChange = I1(p + 11);
  t.secondsToEvent = I4(p + 12);
}

}  // namespace

const char* UbxMessageName(UbxMessage message) {
  for (const Kind& k : kKinds) {
    if (k.message == message) return k.name;
  }
  return "UBX";
}

const char* UbxMessageShortName(UbxMessage message) {
  for (const Kind& k : kKinds) {
    if (k.message == message) return k.shortName;
  }
  return "UBX";
}

UbxVerdict ReadUbxTime(std::string_view frame, UbxTime& time) {
  // Must precede the unsigned subtraction below, which would wrap to a huge length for a shorter
  // frame.
  if (frame.size() < kUbxOverhead) return UbxVerdict::NotTime;
  const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
  const std::size_t length = frame.size() - kUbxOverhead;
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds) {
    if (k.cls == bytes[2] && k.id == bytes[3]) kind = &k;
  }
  if (kind == nullptr || length == 0) return UbxVerdict::NotTime;
  if (length < kind->least) {
    time.message = kind->message;
    return UbxVerdict::Short;
  }
  const unsigned char* p = bytes + kUbxHeader;
  // Starts from the defaults, so that flags the reader leaves alone are false even when the caller
  // reuses time.
  UbxTime t;
  t.message = kind->message;
  switch (kind->message) {
    case UbxMessage::NavTimeGps: ReadTimeGps(p, t); break;
    case UbxMessage::NavTimeUtc: ReadTimeUtc(p, t); break;
    case UbxMessage::NavPvt: ReadPvt(p, t); break;
    case UbxMessage::TimTp: ReadTimTp(p, t); break;
    case UbxMessage::NavTimeLs: ReadTimeLs(p, t); break;
  }
  time = t;
  return UbxVerdict::Read;
}

}  // namespace kalder_tool

// The binary frames receivers mix with their NMEA sentences, and the checks that
// tell a frame from bytes that only begin like one.
//
// UBX (u-blox): B5 62, class, id, the payload length as a little-endian u16, the
// payload, then CK_A CK_B: an 8-bit Fletcher sum over class, id, length and
// payload (CK_A += byte, CK_B += CK_A, both modulo 256).
//
//     B5 62 01 20 10 00 <16 bytes of NAV-TIMEGPS> CK_A CK_B      24 bytes in all
//
// RTCM 3: D3, six zero bits and a 10-bit payload length, the payload, then a
// 24-bit CRC (CRC-24Q, polynomial 0x1864CFB, initial value 0), most significant
// byte first, over the preamble, the length and the payload. An empty frame is
// D3 00 00 47 EA 4B.
#ifndef KALDER_TOOL_GPS_FRAMES_H
#define KALDER_TOOL_GPS_FRAMES_H

#include <cstddef>
#include <cstdint>

namespace kalder_tool {

enum class FrameKind { Ubx, Rtcm3 };

constexpr unsigned char kUbxSync1 = 0xB5;
constexpr unsigned char kUbxSync2 = 0x62;
constexpr std::size_t kUbxHeader = 6;    // sync, class, id, length
constexpr std::size_t kUbxOverhead = 8;  // and the two checksum bytes
// The largest payload taken for a frame. The largest a receiver sends in its
// output, RXM-RAWX with 255 measurements, has 16 + 32 x 255 = 8176 bytes. A
// false sync in binary noise with a larger length would otherwise hold the bytes
// after it for up to 64 KiB before it is found wrong.
constexpr std::size_t kUbxMaxPayload = 8192;

constexpr unsigned char kRtcm3Preamble = 0xD3;
constexpr std::size_t kRtcm3Header = 3;    // preamble, six zero bits, 10-bit length
constexpr std::size_t kRtcm3Overhead = 6;  // and the three CRC bytes

// The little-endian u32 at p, as UBX fields are.
constexpr std::uint32_t LittleU4(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The UBX checksum of bytes [data, data + length): CK_A in the low byte, CK_B in
// the high byte, so that it compares with the two bytes read as a little-endian
// u16. Of a whole frame, it is taken over data = frame + 2, length = payload + 4.
std::uint16_t UbxChecksum(const unsigned char* data, std::size_t length);

// The CRC-24Q of bytes [data, data + length), in the low 24 bits.
std::uint32_t Crc24q(const unsigned char* data, std::size_t length);

// What the bytes from a sync byte on are, as far as they go.
struct FrameVerdict {
  enum Result {
    Good,      // a whole frame with the right check: size bytes
    Bad,       // a frame's header, but its check is wrong
    NotFrame,  // no frame begins here (a sync byte alone, a length too large)
    More,      // undecided: at least size bytes are needed
  } result;
  FrameKind kind;
  std::size_t size;
};
// data[0] must be kUbxSync1 or kRtcm3Preamble.
FrameVerdict ExamineFrame(const unsigned char* data, std::size_t length);

}  // namespace kalder_tool

#endif

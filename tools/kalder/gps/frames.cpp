#include "gps/frames.h"

namespace kalder_tool {
namespace {

// CRC-24Q a byte at a time: entry b is the CRC of byte b followed by 24 zero bits.
struct Crc24Table {
  std::uint32_t of[256];
  constexpr Crc24Table() : of() {
    for (std::uint32_t b = 0; b < 256; ++b) {
      std::uint32_t crc = b << 16;
      for (int bit = 0; bit < 8; ++bit) {
        crc <<= 1;
        if (crc & 0x1000000) crc ^= 0x1864CFB;
      }
      of[b] = crc & 0xFFFFFF;
    }
  }
};
constexpr Crc24Table kCrc24{};

FrameVerdict ExamineUbx(const unsigned char* p, std::size_t n) {
  if (n < 2) return {FrameVerdict::More, FrameKind::Ubx, 2};
  if (p[1] != kUbxSync2) return {FrameVerdict::NotFrame, FrameKind::Ubx, 1};
  if (n < kUbxHeader) return {FrameVerdict::More, FrameKind::Ubx, kUbxHeader};
  const std::size_t payload = p[4] | static_cast<std::size_t>(p[5]) << 8;
  if (payload > kUbxMaxPayload) return {FrameVerdict::NotFrame, FrameKind::Ubx, 1};
  const std::size_t size = payload + kUbxOverhead;
  if (n < size) return {FrameVerdict::More, FrameKind::Ubx, size};
  const std::uint16_t sent = static_cast<std::uint16_t>(p[size - 2] | p[size - 1] << 8);
  return {UbxChecksum(p + 2, payload + 4) == sent ? FrameVerdict::Good : FrameVerdict::Bad, FrameKind::Ubx,
          size};
}

FrameVerdict ExamineRtcm3(const unsigned char* p, std::size_t n) {
  if (n < 2) return {FrameVerdict::More, FrameKind::Rtcm3, 2};
  if ((p[1] & 0xFC) != 0) return {FrameVerdict::NotFrame, FrameKind::Rtcm3, 1};
  if (n < kRtcm3Header) return {FrameVerdict::More, FrameKind::Rtcm3, kRtcm3Header};
  const std::size_t payload = (p[1] & 0x03u) << 8 | p[2];
  const std::size_t size = payload + kRtcm3Overhead;
  if (n < size) return {FrameVerdict::More, FrameKind::Rtcm3, size};
  const std::uint32_t sent = static_cast<std::uint32_t>(p[size - 3]) << 16 |
                             static_cast<std::uint32_t>(p[size - 2]) << 8 | p[size - 1];
  return {Crc24q(p, size - 3) == sent ? FrameVerdict::Good : FrameVerdict::Bad, FrameKind::Rtcm3, size};
}

}  // namespace

std::uint16_t UbxChecksum(const unsigned char* data, std::size_t length) {
  // Both sums reduced modulo 256 every 4096 bytes rather than every byte: from
  // a, b < 256, k bytes leave b below 256 (1 + k) + 255 k (k + 1) / 2, which
  // for k = 4096 is about 2.14e9, below 2^32.
  static_assert(sizeof(unsigned) >= 4, "the sums need 32 bits");
  unsigned a = 0, b = 0;
  std::size_t i = 0;
  while (i < length) {
    const std::size_t stop = length - i > 4096 ? i + 4096 : length;
    for (; i < stop; ++i) {
      a += data[i];
      b += a;
    }
    a &= 0xFF;
    b &= 0xFF;
  }
  return static_cast<std::uint16_t>(a | b << 8);
}

std::uint32_t Crc24q(const unsigned char* data, std::size_t length) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc = ((crc << 8) ^ kCrc24.of[((crc >> 16) ^ data[i]) & 0xFF]) & 0xFFFFFF;
  }
  return crc;
}

FrameVerdict ExamineFrame(const unsigned char* data, std::size_t length) {
  return data[0] == kUbxSync1 ? ExamineUbx(data, length) : ExamineRtcm3(data, length);
}

}  // namespace kalder_tool

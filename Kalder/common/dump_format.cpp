#include "common/dump_format.h"

#include <cstring>

#include "common/log_line.h"

namespace kalder::common {

const char* PortTag(bool port1) noexcept {
  return port1 ? kPortTag1.data() : kPortTag2.data();
}

std::string HexDump(bool port1, const unsigned char* data, std::size_t length) {
  std::string out(kPortTagLength + 3 * length + 1, '\0');
  WriteHexDump(&out[0], port1, data, length);
  return out;
}

std::size_t WriteHexDump(char* out, bool port1, const unsigned char* data,
                         std::size_t length) noexcept {
  // The two digits of every byte value, "000102...FF": one two-byte copy a byte.
  static constexpr char kPairs[] =
      "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
      "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
      "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
      "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
      "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
      "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
      "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
      "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";
  static_assert(sizeof kPairs == 2 * 256 + 1);
  std::memcpy(out, PortTag(port1), kPortTagLength);
  char* p = out + kPortTagLength;
  const auto put = [](char* at, unsigned byte) {
    std::memcpy(at, kPairs + std::size_t{2} * byte, 2);
    at[2] = ' ';
  };
  // Four bytes a turn: a loop of one byte a turn runs at one speed or at two
  // thirds of it, as the code happens to fall against the processor's fetch
  // boundaries; four bytes a turn run fast wherever they fall.
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4, p += 12) {
    const unsigned a = data[i], b = data[i + 1], c = data[i + 2], d = data[i + 3];
    put(p, a);
    put(p + 3, b);
    put(p + 6, c);
    put(p + 9, d);
  }
  for (; i < length; ++i, p += 3) put(p, data[i]);
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

std::size_t WriteTextDump(char* out, bool port1, const unsigned char* data,
                          std::size_t length) noexcept {
  std::memcpy(out, PortTag(port1), kPortTagLength);
  char* p = out + kPortTagLength;
  std::memcpy(p, kTextMarker.data(), kTextMarkerLength);
  p += kTextMarkerLength;
  if (length > 0) std::memcpy(p, data, length);
  p += length;
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

}  // namespace kalder::common

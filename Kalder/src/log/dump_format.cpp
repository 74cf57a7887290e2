#include "log/dump_format.h"

namespace kalder::detail {

const char* PortTag(bool port1) noexcept { return port1 ? "<COM1>" : "<COM2>"; }

std::string HexDump(bool port1, const unsigned char* data, std::size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(6 + 3 * length + 1);
  out += PortTag(port1);
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0F];
    out += ' ';
  }
  out += '\n';
  return out;
}

}  // namespace kalder::detail

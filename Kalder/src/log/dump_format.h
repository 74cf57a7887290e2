// Messages for serial traffic: a block of bytes tagged with its port.
#ifndef KALDER_LOG_DUMP_FORMAT_H
#define KALDER_LOG_DUMP_FORMAT_H

#include <cstddef>
#include <string>

namespace kalder::detail {

// "<COM1>" for the first port, "<COM2>" for the second.
const char* PortTag(bool port1) noexcept;

// Bytes one message holds in each form, so that it stays within 2999 characters:
//     hex:  6 (tag) + 3 per byte + 1 (newline)          -> 997 bytes, 2998 chars
//     text: 6 (tag) + 7 ("<ASCII>") + bytes + 1 (newline) -> 2985 bytes, 2999 chars
constexpr std::size_t kHexBytesPerMessage = 997;
constexpr std::size_t kTextBytesPerMessage = 2985;

// "<COM1>24 47 0D 0A \n": the tag, two upper-case hex digits and a space per byte
// (the space after the last byte stays), a newline.
std::string HexDump(bool port1, const unsigned char* data, std::size_t length);

}  // namespace kalder::detail

#endif

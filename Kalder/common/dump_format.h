// LogData's message for a block of bytes, as the library writes it and as
// kalder monitor writes it again to look for the line in the log file: the port
// tag, then the bytes in hexadecimal or as text (common/log_line.h), a newline.
#ifndef KALDER_COMMON_DUMP_FORMAT_H
#define KALDER_COMMON_DUMP_FORMAT_H

#include <cstddef>
#include <string>

namespace kalder::common {

// "<COM1>" for the first port, "<COM2>" for the second: kPortTagLength characters.
const char* PortTag(bool port1) noexcept;

// "<COM1>24 47 0D 0A \n": the tag, two upper-case hex digits and a space per byte
// (the space after the last byte stays), a newline.
std::string HexDump(bool port1, const unsigned char* data, std::size_t length);

// The same written into out, which has room for kPortTagLength + 3 * length + 1
// bytes; its length. No terminator.
std::size_t WriteHexDump(char* out, bool port1, const unsigned char* data,
                         std::size_t length) noexcept;

// "<COM1><ASCII>$GP\n": the tag, "<ASCII>", the bytes as they are, a newline,
// into out (room for kPortTagLength + kTextMarkerLength + length + 1 bytes); its
// length. No terminator.
std::size_t WriteTextDump(char* out, bool port1, const unsigned char* data,
                          std::size_t length) noexcept;

}  // namespace kalder::common

#endif

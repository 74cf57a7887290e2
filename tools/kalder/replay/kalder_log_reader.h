// Turning a Kalder status log back into the bytes it recorded. A log line is
//
//     20261223 14:05:09      42ms: <COM1><ASCII>$GPRMC,...*7D\r\n
//     20261223 14:05:09       3ms: <COM2>24 47 50 0D 0A \n
//
// a prefix (local date, time, the elapsed time as "%7lldms" or "min%6.2g", ": ")
// and a message. LogData's messages are a port tag, then either "<ASCII>" and the
// block as text (which may hold line ends of its own) followed by one "\n", or
// two hexadecimal digits and a space per byte followed by "\n". A text block
// therefore ends at the "\n" before the next line that starts with a prefix, or at
// the end of the file. Other messages (Log's text) carry no tag and are skipped.
#ifndef KALDER_TOOL_KALDER_LOG_READER_H
#define KALDER_TOOL_KALDER_LOG_READER_H

#include <cstddef>
#include <string>

namespace kalder_tool {

// The length of the line prefix at text[at], or 0 when there is none.
std::size_t LogPrefixLength(const std::string& text, std::size_t at);

// True when text is a Kalder log: its first line starts with a prefix and at least
// one line carries a <COM1> or <COM2> tag after its prefix.
bool LooksLikeKalderLog(const std::string& text);

struct DecodedLog {
  std::string bytes;        // the blocks, in the order they were logged
  std::size_t blocks = 0;   // data blocks taken (a block logged over several lines counts per line)
  std::size_t badHex = 0;   // hex lines with something other than "HH " pairs: taken up to there
};

// The bytes of every data block of the log; port 1 or 2 takes that port's blocks
// only, 0 takes both.
DecodedLog DecodeKalderLog(const std::string& text, int port);

}  // namespace kalder_tool

#endif

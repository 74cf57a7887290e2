// Turning a Kalder status log back into the bytes it recorded, as it is read. A
// log line is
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
#ifndef KALDER_TOOL_REPLAY_KALDER_LOG_READER_H
#define KALDER_TOOL_REPLAY_KALDER_LOG_READER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kalder_tool {

// The length of the line prefix at the start of line, or 0 when there is none.
std::size_t LogPrefixLength(std::string_view line);

// True when head, the first bytes of a file, is the start of a Kalder log: its
// first line starts with a prefix and a line of head carries a <COM1> or <COM2>
// tag after its prefix.
bool LooksLikeKalderLog(std::string_view head);

// Feed it the log in blocks of any size; it appends the recorded bytes to out as
// it goes, holding back no more than the start of one line.
class KalderLogDecoder {
public:
  // port 1 or 2 takes that port's blocks only, 0 takes both.
  explicit KalderLogDecoder(int port) : m_port(port) {}

  void Feed(const char* data, std::size_t length, std::string& out);
  // At the end of the log: the last line, also without its "\n".
  void Finish(std::string& out);

  std::size_t Blocks() const { return m_blocks; }  // data blocks taken (one per log line)
  std::size_t BadHex() const { return m_badHex; }  // hex blocks with something other than "HH " pairs

private:
  enum class Message { Other, Text, Hex };
  enum class State { Head, Text, Hex, Skip };
  // Enough for a prefix, the tag and "<ASCII>".
  static constexpr std::size_t kHead = 96;

  void Decide(std::string& out);
  void HexBytes(const char* data, std::size_t length, std::string& out);

  int m_port;
  State m_state = State::Head;
  Message m_message = Message::Other;
  std::string m_head;            // the start of the current line, until its kind is known
  bool m_newlineHeld = false;    // a text block's "\n", until the next line shows whether it ends it
  int m_hexDigit = -1;           // a hex pair's first digit, or -1
  bool m_hexSpace = false;       // a pair was read: a space must follow
  bool m_hexBad = false;         // this block went wrong
  std::size_t m_blocks = 0;
  std::size_t m_badHex = 0;
};

}  // namespace kalder_tool

#endif

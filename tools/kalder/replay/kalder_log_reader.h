// Turning a Kalder status log back into the bytes it recorded, as it is read.
// A log line is a prefix and a message (common/log_line.h, the library's own
// description of its lines). LogData's messages are a port tag, then either
// "<ASCII>" and the block as text (which may hold line ends of its own)
// followed by one "\n", or two hexadecimal digits and a space per byte
// followed by "\n". A text block therefore ends at the "\n" before the next
// line that starts with a prefix, or at the end of the file. Other messages
// (Log's text) carry no tag and are skipped.
//
// A log written on Windows has each "\n" as "\r\n" (the library writes in text
// mode there): its lines are read with each "\r\n" taken for "\n", which gives
// back every byte, "\r\n" in the data having been written "\r\r\n". Which form
// a log has shows in its line ends. Only a log written on Windows has a CR
// before every LF; on other systems a hex block's line ends " \n", and a text
// block of sentences "\r\n\n" or "\n\n". A Windows line that ends a hex
// block, or a text block ending in a line end of its own ("\r\r\n",
// "\n\r\n"), tells the Windows form. A text block ending "X\r\n" tells
// neither (a bare CR in the data, or no line end in it): the next line may. A log
// that has told nothing after kUntoldLines such lines (a receiver's bare-CR
// sentences logged on Linux) is taken as written.
#ifndef KALDER_TOOL_REPLAY_KALDER_LOG_READER_H
#define KALDER_TOOL_REPLAY_KALDER_LOG_READER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kalder_tool {

// Enough of a line for its prefix, the tag and "<ASCII>": what tells a log
// line's kind, and a log from a capture.
constexpr std::size_t kLogHeadBytes = 96;

// True when the first line of a file (its first bytes, at least as far as a
// prefix reaches) starts with a log line's prefix: the file is a Kalder log.
bool StartsKalderLog(std::string_view firstLine);

// Lines ending in "\r\n" that tell nothing (a text block ending "X\r\n", Log's
// text) after which a log still of no known form is taken as written; and the
// most of it held until then.
constexpr std::size_t kUntoldLines = 32;
constexpr std::size_t kUntoldBytes = 256 * 1024;

// Feed it the log in blocks of any size; it appends the recorded bytes to out as
// it goes, holding back no more than the start of one line once the form of its
// line ends is known (until then, what came: a line or a few, at most
// kUntoldLines of them or kUntoldBytes).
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
  enum class LineEnds { Untold, AsWritten, CrLf };
  static constexpr std::size_t kHead = kLogHeadBytes;

  void TellLineEnds(bool atEnd);
  void TakeInForm(const char* data, std::size_t length, std::string& out);
  void Decode(const char* data, std::size_t length, std::string& out);
  void Decide(std::string& out);
  void HexBytes(const char* data, std::size_t length, std::string& out);

  int m_port;
  LineEnds m_ends = LineEnds::Untold;
  std::string m_untold;          // the log's start, until the form of its line ends shows
  std::size_t m_scanAt = 0;      // in m_untold: where to look for the next LF
  std::size_t m_lineStart = 0;   // in m_untold: where the line being looked at starts
  std::size_t m_untoldLines = 0; // lines that told nothing
  bool m_crHeld = false;         // CrLf: a CR at the end of a piece, until the next shows an LF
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

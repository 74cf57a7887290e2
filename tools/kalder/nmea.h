// NMEA 0183 byte streams: cutting them into sentences, checking checksums, and
// reading the time and date fields of the sentences that carry them.
//
// A sentence is "$" + address + fields + "*" + two hexadecimal digits (the XOR of
// every byte between "$" and "*"), ended by CR LF. What real streams also hold is
// handled here rather than by the caller:
//   - LF or CRLF or bare CR line ends;
//   - lines that are no sentence (comments, the tail of a sentence the capture
//     began in, binary noise, NUL bytes): skipped, their bytes counted;
//   - a sentence cut off (line end, a control or non-ASCII byte, or the end of the
//     input before "*hh"), or run into by the next "$": reported as truncated;
//   - a sentence longer than kMaxSentence bytes: reported as truncated at that
//     length, the rest of its line skipped.
#ifndef KALDER_TOOL_NMEA_H
#define KALDER_TOOL_NMEA_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kalder_tool {

enum class SentenceStatus {
  Good,         // "*hh" present and right
  BadChecksum,  // "*hh" present and wrong
  Truncated,    // no "*hh" at its end: cut off, or sent without a checksum
};

struct Sentence {
  std::string text;     // from "$" to the last byte before the line end
  std::int64_t line;    // 1-based physical line (LF-counted) where it began
  SentenceStatus status;
};

// Feed it bytes as they arrive, in blocks of any size; every completed sentence is
// handed to the callback at once. Finish() at the end of input completes a sentence
// still open.
class SentenceSplitter {
public:
  static constexpr std::size_t kMaxSentence = 200;  // NMEA says 82; real receivers exceed it

  using Callback = std::function<void(const Sentence&)>;
  explicit SentenceSplitter(Callback callback) : m_callback(std::move(callback)) {}

  void Feed(const unsigned char* data, std::size_t length);
  void Finish();

  std::uint64_t IgnoredBytes() const { return m_ignored; }

private:
  void Complete();

  Callback m_callback;
  std::string m_pending;
  bool m_inSentence = false;
  bool m_skipLine = false;  // after an overlong sentence: until the line ends
  std::int64_t m_line = 1;
  std::int64_t m_pendingLine = 1;
  std::uint64_t m_ignored = 0;
};

// The checksum verdict for one candidate text beginning with "$".
SentenceStatus CheckSentence(const std::string& text);

// Fields of a good sentence: fields[0] is the address without "$" ("GPRMC"), the
// checksum is cut off. Empty fields stay as empty strings.
std::vector<std::string> SplitFields(const std::string& text);

// The time (and date) a sentence carries, as texts ready for
// CENTime::SetTimeUTC_NMEA0183.
struct TimeFields {
  enum class Kind {
    None,     // not a time sentence, or its time field is empty (no fix yet)
    Valid,    // time, and date unless hasDate is false
    Invalid,  // a time or date field is present but malformed
  } kind = Kind::None;
  std::string time;  // hhmmss[.s...]
  std::string date;  // ddmmyy
  bool hasDate = false;
  std::string problem;  // for Invalid: what was wrong
};

// RMC (time and date), GGA, GLL, GNS (time only), ZDA (time; the date from its
// day, month and year fields when they are all present), for any talker.
TimeFields ExtractTime(const std::vector<std::string>& fields);

// "hhmmss" with an optional fraction: hh 00-23, mm 00-59, ss 00-60 (a leap second).
bool ValidNmeaTime(const std::string& text);
// "ddmmyy" naming a real calendar day (yy 80-99 is 1980-1999, 00-79 is 2000-2079).
bool ValidNmeaDate(const std::string& text);

}  // namespace kalder_tool

#endif

// NMEA 0183 byte streams: cutting them into sentences, checking checksums, and
// reading the time, date and validity fields of the sentences that carry them.
//
// A sentence is "$" + address + fields + "*" + two hexadecimal digits (the XOR of
// every byte between "$" and "*"), ended by CR LF. What real streams also hold is
// handled here rather than by the caller:
//   - LF, CRLF or bare CR line ends (a CR, or an LF not after a CR, ends a line);
//   - lines that are no sentence (comments, the tail of a sentence the capture
//     began in, binary noise, NUL bytes): skipped, their bytes counted;
//   - a sentence ended by its line end without "*hh": accepted as sent without a
//     checksum (some receivers' proprietary sentences are);
//   - a sentence cut off (a control or non-ASCII byte, the end of the input, or
//     the next "$" before "*hh", or "*" and less than two hexadecimal digits before
//     the line end): reported as truncated;
//   - a sentence longer than kMaxSentence bytes: reported as truncated at that
//     length, the rest of its line skipped.
#ifndef KALDER_TOOL_NMEA_H
#define KALDER_TOOL_NMEA_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalder_tool {

enum class SentenceStatus {
  Good,         // "*hh" present and right
  BadChecksum,  // "*hh" present and wrong
  NoChecksum,   // ended by its line end, no "*" in it
  Truncated,    // cut off before "*hh"
};

struct Sentence {
  std::string text;     // from "$" to the last byte before the line end
  std::int64_t line;    // 1-based physical line where it began
  SentenceStatus status;
  double stamp;         // the Feed() stamp of the block that brought its last byte
};

// Feed it bytes as they arrive, in blocks of any size; every completed sentence is
// handed to the callback at once. Finish() at the end of input completes a sentence
// still open.
class SentenceSplitter {
public:
  static constexpr std::size_t kMaxSentence = 200;  // NMEA says 82; real receivers exceed it

  using Callback = std::function<void(const Sentence&)>;
  explicit SentenceSplitter(Callback callback) : m_callback(std::move(callback)) {}

  // stamp is handed back with the sentences this block completes (the host
  // clock when it was read, for instance).
  void Feed(const unsigned char* data, std::size_t length, double stamp = 0.0);
  void Finish();

  std::uint64_t IgnoredBytes() const { return m_ignored; }

private:
  void Complete(bool atLineEnd);

  Callback m_callback;
  Sentence m_sentence{{}, 1, SentenceStatus::Good, 0.0};  // the one being read
  bool m_inSentence = false;
  bool m_skipLine = false;  // after an overlong sentence: until the line ends
  bool m_afterCr = false;   // an LF right after a CR ends no further line
  std::int64_t m_line = 1;
  std::uint64_t m_ignored = 0;
  double m_lastStamp = 0.0;
};

// The checksum verdict for one text beginning with "$"; atLineEnd: the line
// ended right after it (otherwise a text without "*hh" is cut off).
SentenceStatus CheckSentence(const std::string& text, bool atLineEnd);

// The fields of a sentence: fields[0] is the address without "$" ("GPRMC"), the
// checksum is cut off. Empty fields stay as empty views. The views point into text.
void SplitFields(const std::string& text, std::vector<std::string_view>& fields);

// True when text's address ("$GPRMC,") names a sentence that can carry a time:
// RMC, GGA, GLL, GNS or ZDA of any talker. Cheap: nothing is split.
bool IsTimeSentence(const std::string& text);

// The least number of fields (the address included) a whole sentence of this
// address has, or 0 when not known. A sentence without a checksum that has fewer
// was cut off by a line end.
std::size_t ExpectedFields(std::string_view address);

enum class FixValidity { Unknown, Valid, Invalid };

// The time (and date) a sentence carries, as texts ready for
// CENTime::SetTimeUTC_NMEA0183, and whether the receiver says it had a fix.
struct TimeFields {
  enum class Kind {
    None,     // not a time sentence, or its time field is empty (no fix yet)
    Valid,    // time, and date unless hasDate is false
    Invalid,  // a time or date field is present but malformed
  } kind = Kind::None;
  std::string time;  // hhmmss[.s...]
  std::string date;  // ddmmyy
  bool hasDate = false;
  double timeOfDay = 0.0;  // seconds since midnight; 86400 and more in second 60
  bool secondSixty = false;
  FixValidity validity = FixValidity::Unknown;
  std::string problem;  // for Invalid: what was wrong
};

// RMC (time and date), GGA, GLL, GNS (time only), ZDA (time; the date from its
// day, month and year fields when they are all present), for any talker.
// Validity: RMC and GLL status A (and a mode indicator, when present, other than
// N, E, M or S: no fix, estimated, manual, simulated); GGA fix quality 1 to 5; GNS
// a mode indicator with A, D, P, R or F for some system; ZDA has none (Unknown).
TimeFields ExtractTime(const std::vector<std::string_view>& fields);

// "hhmmss" with an optional fraction: hh 00-23, mm 00-59, ss 00-60 (a leap second).
bool ValidNmeaTime(std::string_view text);
// "ddmmyy" naming a real calendar day (yy 80-99 is 1980-1999, 00-79 is 2000-2079).
bool ValidNmeaDate(std::string_view text);

}  // namespace kalder_tool

#endif

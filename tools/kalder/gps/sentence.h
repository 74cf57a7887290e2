// One NMEA 0183 sentence: its checksum, its fields, and the time, date and fix
// validity of the kinds that carry a time.
//
// A sentence is "$" + address + "," fields + "*" + two hexadecimal digits (the XOR
// of every byte between "$" and "*"). The address is a two-letter talker and the
// type ("GPRMC": talker GP, type RMC); proprietary addresses begin with "P".
//
// The time-bearing kinds are the rows of kTimeKinds (sentence.cpp): where the time
// and the date are, the date's form, the least field count of a whole sentence
// (NMEA 0183 2.0; later versions only add fields at the end), and the rule that
// says whether the receiver had a fix. Adding a kind is adding a row there.
#ifndef KALDER_TOOL_GPS_SENTENCE_H
#define KALDER_TOOL_GPS_SENTENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gps/calendar.h"

namespace kalder_tool {

enum class SentenceStatus {
  Good,         // "*hh" present and right
  BadChecksum,  // "*hh" present and wrong
  NoChecksum,   // ended by its line end, no "*" in it
  Truncated,    // cut off before "*hh"
};

// The XOR of the bytes of [begin, end).
unsigned NmeaChecksum(const char* begin, const char* end);

// The verdict for a text beginning with "$"; atLineEnd: its line ended right after
// it (otherwise a text without "*hh" was cut off).
SentenceStatus CheckSentence(std::string_view text, bool atLineEnd);
// The same for a scanner that has the XOR of every byte of text after its "$"
// already, "*hh" included.
SentenceStatus CheckSentence(std::string_view text, bool atLineEnd, unsigned sumAfterDollar);

// The first fields of a sentence as views into its text, held in place: a time
// sentence's are read and counted no further than kMost.
class SentenceFields {
public:
  static constexpr std::size_t kMost = 16;
  std::size_t size() const { return m_size; }
  // Field i; an empty view past the last.
  std::string_view operator[](std::size_t i) const { return i < m_size ? m_at[i] : std::string_view(); }

private:
  friend void SplitFields(std::string_view text, SentenceFields& fields, std::size_t most);
  std::string_view m_at[kMost];
  std::size_t m_size = 0;
};

// The fields of a sentence: fields[0] is the address without "$" ("GPRMC"); the
// checksum is cut off. Empty fields stay empty views, pointing into text. No
// more than the first most fields (the address counted; kMost at most), each
// whole.
void SplitFields(std::string_view text, SentenceFields& fields, std::size_t most = SentenceFields::kMost);

enum class DateForm {
  None,
  Ddmmyy,        // one field, two-digit year: RMC
  DayMonthYear,  // three fields dd, mm, yyyy: ZDA
};

enum class ValidityRule {
  None,          // the sentence says nothing of a fix: ZDA
  StatusMode,    // status A, and a mode indicator (when present) other than N, E, M, S
  FixQuality,    // a quality 1 to 5
  ModeLetters,   // a mode indicator with A, D, P, R or F for some system
};

struct SentenceKind {
  const char* type;       // "RMC"
  std::size_t timeField;  // index in SplitFields's fields (the address is 0)
  DateForm dateForm;
  std::size_t dateField;  // the date's (first) field, for a DateForm other than None
  std::size_t fields;     // the least fields, the address included, of a whole one
  ValidityRule validity;
  std::size_t statusField;  // StatusMode's status, FixQuality's and ModeLetters's field
  std::size_t modeField;    // StatusMode's mode indicator
};

// The last field a kind's time, date and fix are read from.
constexpr std::size_t LastFieldRead(const SentenceKind& kind) {
  std::size_t last = kind.timeField;
  const std::size_t date = kind.dateForm == DateForm::DayMonthYear ? kind.dateField + 2
                           : kind.dateForm == DateForm::Ddmmyy     ? kind.dateField
                                                                   : 0;
  for (const std::size_t f : {date, kind.statusField, kind.modeField}) last = f > last ? f : last;
  return last;
}

// The kind of a time-bearing sentence of any talker, or nullptr. text is the
// sentence from its "$" (or its address alone); nothing is split.
const SentenceKind* TimeKindOf(std::string_view text);

enum class FixValidity { Unknown, Valid, Invalid };

// A time field as a value: "hhmmss" and an optional fraction.
struct NmeaTime {
  int hour = 0;     // 0-23
  int minute = 0;   // 0-59
  int second = 0;   // 0-60 (60: a leap second)
  double fraction = 0.0;  // [0, 1)
  int decimals = -1;      // digits after the point; -1: no point

  // Seconds since midnight: 86400 and more inside second 60.
  double SecondsOfDay() const { return hour * 3600.0 + minute * 60.0 + second + fraction; }
};

// "hhmmss[.s...]" with hh 00-23, mm 00-59, ss 00-60; false for anything else.
bool ParseNmeaTime(std::string_view text, NmeaTime& time);
// "ddmmyy" naming a real day of 1980-2079; false for anything else.
bool ParseDdmmyy(std::string_view text, CivilDate& date);

// What a sentence says of the time.
struct SentenceTime {
  enum class Status {
    None,     // not a time sentence, or its time field is empty (no fix yet)
    Valid,    // time, and date when hasDate
    Invalid,  // a time or date field is present but malformed (ReadTime's problem)
  } status = Status::None;
  NmeaTime time;
  bool hasDate = false;
  CivilDate date;
  FixValidity validity = FixValidity::Unknown;
};

// problem, when not null: for an Invalid time, the field that is malformed,
// "time field '25:00'", "date field '2208-1'", ...
SentenceTime ReadTime(const SentenceKind& kind, const SentenceFields& fields,
                      std::string* problem = nullptr);

}  // namespace kalder_tool

#endif

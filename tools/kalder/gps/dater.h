// Epochs and their dates: the sentences of one time of day are one epoch, and the
// sentences that carry only a time of day (GGA, GLL, GNS, a ZDA without its date
// fields) are given a date. kalder monitor and kalder replay both read a stream
// through this one dater, so they agree on every epoch and every date.
//
// An epoch is the run of time sentences with the same time of day; it is whole
// when a sentence of another time comes (or on Flush(): an idle line, the end of
// input). Within an epoch, a time-only sentence before the first dated one (RMC,
// ZDA with a date) takes that sentence's date. Otherwise it takes the date of the
// latest dated sentence of the stream, moved a day on when its time of day is more
// than 12 hours before that sentence's and a day back when more than 12 hours
// after it: midnight was crossed between them.
//
// Before any dated sentence: the date given (--date), else the host's UTC date.
// For a live source the host's date is set by the same 12-hour rule against the
// host's clock when the sentence was read (a GGA of 23:59:59 read at 00:00:01 is
// yesterday's); for a capture, and for a given date, the date moves on from
// sentence to sentence by the rule, so a capture that crosses midnight keeps
// counting.
#ifndef KALDER_TOOL_GPS_DATER_H
#define KALDER_TOOL_GPS_DATER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gps/calendar.h"
#include "gps/scanner.h"
#include "gps/sentence.h"

namespace kalder_tool {

// Following: a recording's time-only sentence before its first dated one,
// dated from that one back (see EpochDater's backward).
enum class DateSource { Sentence, Carried, Given, Host, Following };

// "sentence", "carried", "given", "host", "following".
std::string_view DateSourceName(DateSource source);

// A time sentence found in a stream, as the commands need it. A plain value:
// epochs of them are held and handed on by copying bytes.
struct TimedSentence {
  // The address as split (fields[0], "GPRMC"), up to kAddressRoom characters:
  // a longer one is no address but what ran into it.
  static constexpr std::size_t kAddressRoom = 15;
  std::string_view Address() const { return {address, addressSize}; }

  SentenceTime time;              // status Valid
  const SentenceKind* kind = nullptr;
  char address[kAddressRoom] = {};
  std::uint8_t addressSize = 0;
  std::int64_t line = 0;          // 1-based line where it began
  std::uint64_t begin = 0;        // stream offsets: its "$",
  std::uint64_t end = 0;          // the byte after its last (before the line end),
  std::uint64_t lineBegin = 0;    // and its line's first byte
  bool split = false;             // a binary frame stands inside it: [begin, end) holds more than its text
  bool checksum = true;           // false: sent without "*hh"
  std::int64_t stamp = 0;         // host UTC clock (ns since 1970, HostClockNs) when its last byte came
  std::int64_t firstStamp = 0;    // and when its "$" came

  // Set by the dater.
  CivilDate date;
  DateSource dateSource = DateSource::Sentence;
};

// What a scanned sentence is to the dater.
enum class TimeVerdict {
  Timed,      // a time sentence with a valid time: sentence is filled in
  NoTime,     // no time sentence, or one with an empty time field (no fix yet)
  Truncated,  // sent without "*hh" and with fewer fields than a whole one: cut off
  Invalid,    // a malformed time or date field: the problem says which
  Rejected,   // a bad checksum or a sentence cut off: not read at all
};

// Reads s (fields is scratch space, reused) into sentence. Only sentences with a
// good checksum, or without one but with all their fields, are read.
TimeVerdict ReadTimedSentence(const ScannedSentence& s, SentenceFields& fields, TimedSentence& sentence);
// The same for a sentence whose kind (TimeKindOf) the caller has found; problem
// as ReadTime's, for an Invalid verdict.
TimeVerdict ReadTimedSentence(const ScannedSentence& s, const SentenceKind& kind,
                              SentenceFields& fields, TimedSentence& sentence,
                              std::string* problem = nullptr);

class EpochDater {
public:
  // Called once an epoch is whole, with its sentences in stream order, dated.
  using Emit = std::function<void(std::vector<TimedSentence>& epoch)>;

  // given: the date of --date, or nullptr. hostNow: the host's UTC clock at the
  // start (seconds since 1970), for a capture's host date. backward (a
  // recording read whole): the epochs before the first dated sentence wait
  // for it, up to kMaxWaiting sentences, and are dated from it back by the
  // same 12-hour rule (DateSource::Following); only a recording without a
  // date, or with more than that before its first, falls back to given or the
  // host's date.
  EpochDater(Emit emit, bool live, const CivilDate* given, double hostNow, bool backward = false);
  static constexpr std::size_t kMaxWaiting = 100000;

  // Begins a new epoch (handing on the one held) when its time of day differs.
  void Add(TimedSentence&& sentence);
  // Dates and hands on the held epoch.
  void Flush();
  // At the end of input: Flush, and the epochs still waiting for a date get
  // the fallback one.
  void Finish();
  bool Holding() const { return !m_held.empty(); }

private:
  struct Anchor {
    bool set = false;
    CivilDate date;
    double timeOfDay = 0.0;
  };

  void Resolve(TimedSentence& s, const TimedSentence* epochDated);
  // The waiting epochs, dated back from anchor (or, without one, the fallback
  // way), handed on in order.
  void ReleaseWaiting(const TimedSentence* anchor);

  Emit m_emit;
  bool m_live;
  bool m_haveGiven;
  CivilDate m_given;
  double m_hostNow;
  std::vector<TimedSentence> m_held;  // one epoch
  Anchor m_dated;   // the latest dated sentence
  Anchor m_moving;  // for given and capture host dates: the sentence before
  bool m_backward;
  std::vector<std::vector<TimedSentence>> m_waiting;  // epochs before the first date
  std::size_t m_waitingSentences = 0;
};

// The host's UTC date and time of day (seconds) at a clock reading (seconds
// since 1970).
void HostDate(double utcUnix, CivilDate& date, double& timeOfDay);

}  // namespace kalder_tool

#endif

// Dates for the sentences that carry only a time of day (GGA, GLL, GNS, a ZDA
// without its date fields), and the holding of rows until their epoch is whole.
//
// A time-only sentence takes the date of the latest dated sentence (RMC, ZDA with
// a date) of the stream, moved a day on when its time of day is more than 12 hours
// before that sentence's and a day back when more than 12 hours after it: midnight
// was crossed between them. The sentences of one epoch (one time of day) are dated
// together: a time-only sentence before its epoch's RMC takes that RMC's date, so
// sentences are held until one of another time of day comes (or Flush()).
//
// Before any dated sentence: the date given on the command line, else the host's
// UTC date. For a live source the host's date is set by the same 12-hour rule
// against the host's clock when the sentence was read (a GGA of 23:59:59 read at
// 00:00:01 is yesterday's); for a capture, and for a given date, the date moves on
// from row to row by the rule, so a capture that crosses midnight keeps counting.
//
// Dates are ddmmyy texts as the library reads them. A day moved on or back may
// read 00 or 32: the library carries it into the month before or after.
#ifndef KALDER_TOOL_DATING_H
#define KALDER_TOOL_DATING_H

#include <functional>
#include <string>
#include <vector>

#include "gps/nmea.h"
#include "gps/timerow.h"

namespace kalder_tool {

enum class DateSource { Sentence, Carried, Given, Host };

// "sentence", "carried", "given", "host".
const char* DateSourceName(DateSource source);

// tf.time with a second 60 made 59 (what the library is handed; see ApplyLeap).
std::string TimeForLibrary(const TimeFields& tf);

struct TimedSentence {
  TimeFields fields;  // kind Valid
  TimeRow row;        // line, sentence, validity and checksum filled in
  double stamp = 0.0; // host UTC clock (seconds since 1970) when its last byte came
};

class EpochDater {
public:
  // Called for every sentence, in input order, with the date to hand the library.
  using Emit = std::function<void(TimedSentence&, const std::string& ddmmyy, DateSource)>;

  // given: ddmmyy of --date, or empty. hostNow: the host's UTC clock at the start
  // (seconds since 1970), for a capture's host date.
  EpochDater(Emit emit, bool live, std::string given, double hostNow);

  void Add(TimedSentence sentence);
  // Dates and hands on every held sentence (idle line, end of input).
  void Flush();
  bool Holding() const { return !m_held.empty(); }

private:
  struct Anchor {
    bool set = false;
    std::string date;  // ddmmyy, a real day
    double timeOfDay = 0.0;
  };

  void Resolve(TimedSentence& s, const TimedSentence* epochDated);
  // The anchor's date moved a day on or back for a sentence at timeOfDay.
  static std::string Shifted(const Anchor& anchor, double timeOfDay);
  // anchor moved to the date the library gives for time and date.
  static void MoveTo(Anchor& anchor, const TimeFields& tf, const std::string& ddmmyy);

  Emit m_emit;
  bool m_live;
  std::vector<TimedSentence> m_held;  // one epoch: all with the same time of day
  Anchor m_dated;   // the latest dated sentence
  Anchor m_moving;  // for given and capture host dates: the row before
  std::string m_given;
  double m_hostNow;
};

// The host's UTC date (ddmmyy) and time of day at a clock reading.
void HostDate(double utcUnix, std::string& ddmmyy, double& timeOfDay);

}  // namespace kalder_tool

#endif

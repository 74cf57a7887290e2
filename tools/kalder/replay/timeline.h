// A capture as kalder replay plays it: cut into lines, each placed on the
// capture's own clock by the UTC time of the sentences, and the time and date
// fields rewritten for --retime.
//
// A line ends at LF, or at a CR not followed by LF. A timed line is a sentence
// with a good checksum and a valid time field: RMC (field 1, date in field 9), GGA
// and GNS (field 1), GLL (field 5), ZDA (field 1, date in fields 2-4), of any
// talker. Its instant is its date and time; a time-only sentence takes the date of
// the sentence before it that had one, and the day that puts it nearest to the
// line before it, so a stream that crosses midnight stays in order. Lines that
// are not timed go out with the timed line before them.
//
// The clock of a capture starts at its first timed line. A step between two
// timed lines that goes back, or forward by more than kMaxStep (a receiver's boot
// default date followed by its first fix, a week-rollover fault), is played as
// one epoch's spacing, kJumpStep: the replay does not wait for years.
#ifndef KALDER_TOOL_TIMELINE_H
#define KALDER_TOOL_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kalder_tool {

struct CaptureLine {
  std::size_t begin = 0;   // byte offset in the capture
  std::size_t length = 0;  // the line end included
  bool sentence = false;   // starts with '$' or '!'
  bool timed = false;
  bool newEpoch = false;   // timed, with an instant unlike the timed line before
  double at = 0.0;         // seconds on the capture's clock (0 up to the first timed line)
};

struct Timeline {
  static constexpr double kMaxStep = 60.0;
  static constexpr double kJumpStep = 1.0;

  std::vector<CaptureLine> lines;
  double end = 0.0;        // the clock at the last timed line
  double period = 1.0;     // the last step seen between epochs; the step into the next loop
  std::size_t epochs = 0;
  std::size_t sentences = 0;
};

Timeline BuildTimeline(const std::string& capture);

// The line (its line end included) with its time and date fields set to the UTC
// instant utcMs (milliseconds since 1970-01-01) and its checksum made again. A
// time keeps the number of decimals it had; a date field that was empty stays
// empty. A line that is not timed comes back unchanged.
std::string RetimeLine(const std::string& line, std::int64_t utcMs);

}  // namespace kalder_tool

#endif

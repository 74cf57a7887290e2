// What kalder replay sends and when: a capture read block by block, cut into its
// epochs by the dater kalder monitor uses (gps/dater.h), each epoch placed on the
// capture's own clock and, for --retime, given a new time and date.
//
// An epoch's bytes run from the line of its first time sentence (from that
// sentence's "$" when the epoch before ends on the same line) to where the next
// epoch's begin: the sentences without a time after a time sentence go with it,
// and what comes before the first time sentence goes with the first epoch.
//
// UBX frames are epochs too: a time message (NAV-TIMEGPS, NAV-TIMEUTC, NAV-PVT,
// NAV-TIMELS) whose iTOW differs from the one before begins the next, the bytes
// before it going with the epoch before; the sentences before it are then whole.
// Sentences and frames keep clocks of their own, each stepping by its own times
// and starting where the play is when its first epoch comes, so that a stream
// holding both plays each epoch once at its time.
//
// The clock of a play starts at its first epoch. A step between two epochs that
// goes back, or forward by more than kMaxStep (a receiver's boot default date
// followed by its first fix, a week-rollover fault), is played as kJumpStep: the
// replay does not wait for years. The next play starts one epoch's spacing (the
// last step seen) after the last epoch.
//
// Memory stays bounded whatever the capture's size: one block read ahead and the
// epochs not yet handed on, at most kMaxHeld bytes (an epoch larger than that, or
// bytes without any time, are handed on in pieces of that size).
//
// A capture that comes as it is sent (a pipe) is cut as it comes: what is whole
// goes at once, and an epoch held for the sentence that ends it goes after a
// moment without a byte (FlushHeld).
#ifndef KALDER_TOOL_REPLAY_TIMELINE_H
#define KALDER_TOOL_REPLAY_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gps/dater.h"
#include "gps/retime.h"
#include "gps/scanner.h"
#include "replay/capture.h"

namespace kalder_tool {

struct TimelineOptions {
  bool retime = false;
  // --retime at --pace time: an epoch's new time is the host clock when it is
  // sent. Otherwise the host clock at the start plus the epoch's place on the
  // capture's clock.
  bool stampWhenSent = false;
  // Retimed instants are the host clock plus this many milliseconds, made into
  // a receiver's UTC by the rule (a leap second, a week offset).
  std::int64_t shiftMs = 0;
  RetimeRule rule;
  // Pieces of many epochs, up to kJoined bytes, for a reader that takes them as
  // fast as it can (--pace none); otherwise one epoch a piece.
  bool join = false;
  // The host's UTC clock, milliseconds since 1970.
  std::function<std::int64_t()> utcNowMs;
};

// What the player sends next.
struct Piece {
  double at = 0.0;             // due this many seconds (capture clock) after the play's start
  std::uint64_t sentences = 0; // sentences in it, counted as kalder monitor counts them
  std::uint64_t epochs = 0;    // epochs that begin in it
};

class Timeline {
public:
  static constexpr double kMaxStep = 60.0;
  static constexpr double kJumpStep = 1.0;
  static constexpr std::size_t kMaxHeld = 1 << 20;
  static constexpr std::size_t kJoined = 256 * 1024;

  Timeline(std::unique_ptr<CaptureInput> input, TimelineOptions options);
  ~Timeline();
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  enum class Next { Ready, Waiting, Ended };
  // The next piece of this play: Ready, Waiting for more of the capture (its
  // input's ForReading), or Ended (this play's end).
  Next Take(Piece& piece);
  // No byte came for a while: the epoch held for its end is handed on as it is.
  void FlushHeld();
  // Bytes read that no piece holds yet (an epoch waiting for its end).
  bool Holding() const;
  // The bytes of the piece Take gave, retimed as the options say: for
  // stampWhenSent, call it when the piece goes. Valid until the next call of Take.
  std::string_view Bytes();
  // After Take said Ended: the capture clock from this play's start to the
  // next one's (its last epoch and one epoch's spacing).
  double PlayLength() const { return m_clock + m_period; }
  // The capture's spacing of epochs: the last step seen (1 s before any).
  double Period() const { return m_period; }
  // The play went on later than its pace (a stop, a sleep): the stamps that
  // are not taken when sent move on by ms.
  void MoveStamps(std::int64_t ms) { m_startUtcMs += ms; }
  // The next play, from the first byte again.
  void Rewind();

  const std::string& Name() const { return m_input->Name(); }
  CaptureInput& Input() { return *m_input; }

  // For the scanner.
  void OnSentence(const ScannedSentence& s);
  void OnFrame(const ScannedFrame& f);

private:
  // A UBX frame of the stream and, for a time message, the UTC it names (the
  // instant of its epoch, for the shift of --retime).
  struct UbxFrameAt {
    std::uint64_t begin = 0;
    std::size_t size = 0;
    bool hasUtc = false;
    std::int64_t utcMs = 0;
  };

  struct Epoch {
    double at = 0.0;
    std::uint64_t begin = 0, end = 0;     // stream offsets
    std::vector<TimedSentence> sentences;  // its time sentences, for --retime
    std::uint64_t sentenceCount = 0;
    bool counts = true;                    // begins an epoch (not a piece of bytes without time)
    std::vector<UbxFrameAt> frames;        // its UBX frames, for --retime
  };

  enum class More { Read, Waiting, Ended };

  void Start();
  More ReadMore();
  void OnEpoch(std::vector<TimedSentence>& sentences);
  void Release(std::uint64_t end, bool epoch, std::vector<TimedSentence>* sentences);
  std::int64_t StampMs(double at);
  // A step of size seconds of one source's clock, from the play's clock when it
  // had none: what the next epoch's time is.
  double Step(double& clock, bool& have, double step);
  void AppendRetimedEpoch(const Epoch& e, std::uint64_t& at);

  std::unique_ptr<CaptureInput> m_input;
  TimelineOptions m_options;
  std::unique_ptr<SentenceScanner<Timeline>> m_scanner;
  std::unique_ptr<EpochDater> m_dater;
  SentenceFields m_fields;

  std::string m_buffer;            // the stream from offset m_bufferBegin on, not yet handed on
  std::uint64_t m_bufferBegin = 0;
  std::uint64_t m_released = 0;    // bytes up to here are in m_ready
  std::deque<Epoch> m_ready;       // epochs whole, not yet handed on
  std::vector<Epoch> m_current;    // what the last Take handed on
  std::string m_out;               // retimed bytes
  std::uint64_t m_dropTo = 0;      // m_buffer may lose the bytes before this offset
  bool m_ended = false;

  std::uint64_t m_heldEnd = 0;     // the end of the last time sentence the dater holds
  std::uint64_t m_cut = 0;         // where the epoch the dater hands on ends
  std::vector<std::uint64_t> m_begins;  // stream offsets of the sentences not yet in an epoch
  bool m_haveEpoch = false;
  std::int64_t m_lastMs = 0;       // the instant of the epoch before
  double m_clock = 0.0;             // of the epoch being released
  double m_period = 1.0;
  double m_sentenceClock = 0.0;     // the sentences' own
  std::vector<UbxFrameAt> m_frames;  // UBX frames not yet in an epoch
  bool m_haveUbx = false;          // a UBX epoch is open: m_ubxTow, m_ubxAt
  std::uint32_t m_ubxTow = 0;
  double m_ubxClock = 0.0;
  std::int64_t m_lastShiftMs = 0;  // --retime: the shift of the epoch before
  bool m_haveShift = false;

  bool m_started = false;          // the first piece has gone: m_startUtcMs is set
  std::int64_t m_startUtcMs = 0;
  double m_playOffset = 0.0;       // capture clock at this play's start
};

}  // namespace kalder_tool

#endif

// kalder replay's player on the loop: the pieces of the timeline
// (replay/timeline.h) sent to the output as the pace says, each wait a timer or
// the output's room, never a wait in a call.
//   --pace time  each epoch when its time on the capture's clock has come,
//                relative to the play's start, divided by --speed;
//   --pace baud  pieces of about 2 ms of the line, each when the line would have
//                sent the bytes before it: the play ends when its last byte
//                would be out at the line rate;
//   --pace none  as fast as the fastest reader takes them.
// The next play starts one epoch after the last (at the line rate: when its last
// byte is out); each play counts from its own start, so no wait grows with the
// number of plays.
//
// A play that finds itself more than an epoch (the capture's spacing, divided
// by --speed) behind its pace when it sends (the process was stopped and let go
// on, the machine slept, a reader held it back) goes on from now: the overdue
// piece goes at once (with --retime at --pace time on the next whole second of
// the host's clock, as at the start) and the ones after it at their pace from
// there, never in a burst; retimed stamps follow the new now.
#ifndef KALDER_TOOL_REPLAY_PLAYER_H
#define KALDER_TOOL_REPLAY_PLAYER_H

#include <cstdint>
#include <string_view>

#include "io/output.h"
#include "loop/event_loop.h"
#include "replay/timeline.h"

namespace kalder_tool {

enum class Pace { Time, Baud, None };

struct PlayOptions {
  Pace pace = Pace::Time;
  long baud = 4800;
  double speed = 1.0;
  std::uint64_t loops = 1;  // 0: forever
  bool retime = false;      // at --pace time the play starts on a whole second
  bool wait = true;         // for the first reader
};

struct PlayCounts {
  std::uint64_t plays = 0, bytes = 0, sentences = 0, epochs = 0;
};

class Player {
public:
  Player(EventLoop& loop, const PlayOptions& options, Timeline& timeline, Output& output, PlayCounts& counts);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Starts the output and the play; the run ends through the loop: the end of
  // input once the output has finished, the output's own end, or a stop.
  void Start();

private:
  enum class Step {
    Starting,     // the output starting: what it says is looked at after
    Sending,      // in a send: what the output says meanwhile is looked at after it
    FirstReader,  // waiting for the first reader
    Input,        // waiting for more of the capture
    Due,          // waiting for the piece's (or chunk's) time
    Room,         // waiting for the output to take more
    CaughtUp,     // --pace none: waiting for the fastest reader to take the piece
    LastByte,     // --pace baud: waiting for the last byte to be out
    Finishing,
  };

  void OnOutputChanged();
  void Begin();
  void StartPlay();
  void Fetch();
  void Schedule();
  void SendWhenRoom();
  void SendNow();
  void PieceDone();
  void EndPlay();
  void Finish();
  void Send(std::string_view bytes);
  // The bytes of the piece that one send takes from at: a line for datagrams,
  // about 2 ms of the line rate at --pace baud, 64 KiB at --pace none, else
  // all of it.
  std::size_t SendLength(std::size_t at) const;
  double LineTime(std::uint64_t bytes) const;
  static SteadyClock::duration Seconds(double s);
  void WaitFor(Step step, SteadyClock::time_point when);
  // Behind the pace by more than an epoch at m_due: the pace moved on to now.
  // True when the send waits again (for the next whole second).
  bool ResumeFromNow();
  void CancelWaits();

  EventLoop& m_loop;
  const PlayOptions& m_o;
  Timeline& m_tl;
  Output& m_output;
  PlayCounts& m_count;
  Step m_step = Step::Starting;
  SteadyClock::time_point m_playStart;
  SteadyClock::time_point m_due;  // of the wait for the piece's (or chunk's) time
  std::uint64_t m_play = 0;
  std::uint64_t m_playBytes = 0;  // sent in this play, for --pace baud
  bool m_any = false;             // this play has had a piece
  Piece m_piece;
  std::string_view m_bytes;  // of the piece, retimed when it went
  std::size_t m_at = 0;      // sent of m_bytes
  bool m_stamped = false;    // m_bytes taken from the timeline
  EventLoop::Id m_timer = 0;
  EventLoop::Id m_input = 0;
  EventLoop::Id m_idle = 0;
};

}  // namespace kalder_tool

#endif

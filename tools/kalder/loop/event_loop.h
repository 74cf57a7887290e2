// The host's one event loop, as chrony's sched.c has it: channels (streams and
// sockets the loop watches, each with its handler), timers, one stop path and
// one ending. Every wait of a command goes through Run(): it waits in the
// poller (system/poller.h) until a channel is ready, a timer is due or a stop
// comes, takes the event time once, then runs the ready channels' handlers and
// the due timers, which never wait themselves.
//
// A run has one Ending: the end of its input, a stop (a signal, Ctrl-C), a peer
// gone (the reader of an output, the other end of a connection), or an error
// with its message. The first End() called decides it; Run() returns once the
// handler that called it is done. A stop ends the run at the next turn, once
// the handlers of what was ready with it have run, at whatever point it came,
// the first wait included (the command made its StopSignals before anything
// was opened), unless the command takes stops itself (TakeStops: kalder
// console passes them on to its program).
//
//   EventLoop loop;
//   const auto id = loop.Watch(stream.ForReading(), true, false, [&](const Ready& r) { ... });
//   loop.After(std::chrono::milliseconds(200), [&] { FlushHeld(); });
//   const Ending ending = loop.Run();
#ifndef KALDER_TOOL_LOOP_EVENT_LOOP_H
#define KALDER_TOOL_LOOP_EVENT_LOOP_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "system/handle.h"
#include "system/poller.h"

namespace kalder_tool {

using SteadyClock = std::chrono::steady_clock;

struct Ending {
  enum class Kind {
    EndOfInput,
    Stopped,   // reason: StopSignals::Reason()
    PeerGone,  // reason: who went ("the reader went away", "output closed")
    Failed,    // reason: the error, one line
  };
  Kind kind = Kind::EndOfInput;
  std::string reason = "end of input";
};

// What a channel is ready for.
struct Ready {
  bool readable = false;
  bool writable = false;
  bool broken = false;  // hung up or in error: the call that follows says which
};

class EventLoop {
public:
  using Id = std::uint64_t;  // of a channel or timer; 0 is none

  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // A channel: handler runs when the handle is ready for what is asked (read,
  // write, or neither: then only a hang-up is reported, where the system can).
  Id Watch(Waitable waitable, bool read, bool write, std::function<void(const Ready&)> handler);
  void Want(Id channel, bool read, bool write);
  void Unwatch(Id channel);

  // A timer: handler runs once, when due (timers due together in the order of
  // their due time, then of their making). Post: as soon as the loop turns,
  // after the channels that are ready now.
  Id At(SteadyClock::time_point due, std::function<void()> handler);
  Id After(SteadyClock::duration delay, std::function<void()> handler) { return At(Now() + delay, std::move(handler)); }
  Id Post(std::function<void()> handler) { return At(Now(), std::move(handler)); }
  void Cancel(Id timer);

  // Stops go to handler instead of ending the run: it runs after every wait
  // once a stop has come (StopSignals::TakeToPassOn says what to pass on).
  void TakeStops(std::function<void()> handler) { m_takeStops = std::move(handler); }
  // Runs after every wait, before the timers and channels (a child's end).
  void AfterEveryWait(std::function<void()> handler) { m_afterWait = std::move(handler); }

  void End(Ending ending);
  bool Ended() const { return m_ended; }
  const Ending& Result() const { return m_ending; }
  // Runs until End() or a stop (which ends it with StopSignals::Reason()).
  // RuntimeError when the poller fails.
  Ending Run();

  // The event time: the steady clock and the host's UTC clock (nanoseconds
  // since 1970, HostClockNs), taken once after each wait.
  SteadyClock::time_point Now() const { return m_now; }
  std::int64_t HostNowNs() const { return m_hostNowNs; }

private:
  struct Channel {
    Waitable waitable;
    bool read = false;
    bool write = false;
    std::function<void(const Ready&)> handler;
  };
  using TimerKey = std::pair<SteadyClock::time_point, Id>;

  void TakeTime();
  bool CheckStop();
  int TimeoutMs() const;
  void RunDueTimers();
  void RunReadyChannels();

  Id m_next = 1;
  std::map<Id, Channel> m_channels;
  std::map<TimerKey, std::function<void()>> m_timers;
  std::map<Id, SteadyClock::time_point> m_timerDue;
  std::function<void()> m_takeStops;
  std::function<void()> m_afterWait;
  bool m_ended = false;
  Ending m_ending;
  SteadyClock::time_point m_now;
  std::int64_t m_hostNowNs = 0;
  // Scratch of each turn, kept for its capacity.
  std::vector<Id> m_polled;
  std::vector<PollEntry> m_entries;
};

}  // namespace kalder_tool

#endif

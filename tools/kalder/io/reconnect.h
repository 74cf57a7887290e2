// kalder monitor --reconnect: a live source opened again whenever it ends or
// fails once it was there (a TCP peer that closed or reset, a terminal that hung
// up, a serial adapter unplugged), for a feed that outlives its receiver's
// restarts. The waits before each opening are the back-off's: kFirstWait,
// doubled after each opening that fails up to kLongestWait, and kFirstWait
// again once bytes have come. Every wait is a timer of the loop, so a stop ends
// it at once, and nothing is tried in between.
//
// The first opening is the command's, as without --reconnect: a source that is
// not there at the start (a mistyped device, a refused connection) is its
// error. After that the handlers see lost() and reopened() instead of end() and
// failed().
#ifndef KALDER_TOOL_IO_RECONNECT_H
#define KALDER_TOOL_IO_RECONNECT_H

#include <chrono>
#include <memory>
#include <string>

#include "io/source.h"

namespace kalder_tool {

class ReconnectingSource final : public Source {
public:
  static constexpr SteadyClock::duration kFirstWait = std::chrono::seconds(1);
  static constexpr SteadyClock::duration kLongestWait = std::chrono::seconds(8);

  // first: opened, not started; its Reopener() must be one.
  explicit ReconnectingSource(std::unique_ptr<Source> first);
  ~ReconnectingSource() override;

  void Start(EventLoop& loop, Handlers handlers) override;
  void Pause(bool paused) override;
  // The source's own words while it is there; the last ones while it is not.
  std::string Describe() const override;

private:
  void StartCurrent();
  // The source went: why names it. The next opening after the wait.
  void Lost(const std::string& why);
  void OpenAgain();

  Opener m_open;
  std::unique_ptr<Source> m_current;
  std::unique_ptr<Source> m_gone;  // until the loop turns: its handler may still run
  EventLoop* m_loop = nullptr;
  Handlers m_handlers;
  std::string m_name;
  bool m_opened = false;   // the source was there once
  bool m_paused = false;
  bool m_fresh = false;    // opened again, no byte yet: the wait stays as long
  SteadyClock::duration m_wait = kFirstWait;
  EventLoop::Id m_timer = 0;
  EventLoop::Id m_drop = 0;
};

}  // namespace kalder_tool

#endif

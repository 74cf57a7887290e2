#include "loop/event_loop.h"

#include <algorithm>

#include "system/host.h"
#include "system/stop.h"

namespace kalder_tool {

EventLoop::EventLoop() { TakeTime(); }

void EventLoop::TakeTime() {
  m_now = SteadyClock::now();
  m_hostNowNs = HostClockNs();
}

EventLoop::Id EventLoop::Watch(Waitable waitable, bool read, bool write, std::function<void(const Ready&)> handler) {
  const Id id = m_next++;
  m_channels[id] = Channel{waitable, read, write, std::move(handler)};
  return id;
}

void EventLoop::Want(Id channel, bool read, bool write) {
  const auto it = m_channels.find(channel);
  if (it == m_channels.end()) return;
  it->second.read = read;
  it->second.write = write;
}

void EventLoop::Unwatch(Id channel) { m_channels.erase(channel); }

EventLoop::Id EventLoop::At(SteadyClock::time_point due, std::function<void()> handler) {
  const Id id = m_next++;
  m_timers.emplace(TimerKey{due, id}, std::move(handler));
  m_timerDue.emplace(id, due);
  return id;
}

void EventLoop::Cancel(Id timer) {
  const auto it = m_timerDue.find(timer);
  if (it == m_timerDue.end()) return;
  m_timers.erase(TimerKey{it->second, timer});
  m_timerDue.erase(it);
}

void EventLoop::End(Ending ending) {
  if (m_ended) return;
  m_ended = true;
  m_ending = std::move(ending);
}

bool EventLoop::CheckStop() {
  if (StopSignals::Received() == 0) return false;
  if (m_takeStops) {
    m_takeStops();
    return false;
  }
  End({Ending::Kind::Stopped, StopSignals::Reason()});
  return true;
}

int EventLoop::TimeoutMs() const {
  if (m_timers.empty()) return -1;
  const auto due = m_timers.begin()->first.first;
  const auto now = SteadyClock::now();
  if (due <= now) return 0;
  // Rounded up: a timer never runs before its time.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

void EventLoop::RunDueTimers() {
  // Those due by this turn's event time and made before it: a timer that a
  // handler makes for now runs on the next turn, after a wait that looks at
  // the channels and the stop signals again.
  const Id madeBefore = m_next;
  while (!m_ended) {
    auto it = m_timers.begin();
    while (it != m_timers.end() && it->first.first <= m_now && it->first.second >= madeBefore) ++it;
    if (it == m_timers.end() || it->first.first > m_now) break;
    const Id id = it->first.second;
    std::function<void()> handler = std::move(it->second);
    m_timers.erase(it);
    m_timerDue.erase(id);
    handler();
  }
}

void EventLoop::RunReadyChannels() {
  for (std::size_t i = 0; i < m_polled.size() && !m_ended; ++i) {
    const PollEntry& e = m_entries[i];
    if (!e.readable && !e.writable && !e.broken) continue;
    // A handler before this one may have changed or removed it.
    const auto it = m_channels.find(m_polled[i]);
    if (it == m_channels.end()) continue;
    const Channel& c = it->second;
    Ready ready;
    ready.readable = e.readable && c.read;
    ready.writable = e.writable && c.write;
    ready.broken = e.broken;
    if (!ready.readable && !ready.writable && !ready.broken) continue;
    // A copy: the handler may unwatch its own channel.
    const std::function<void(const Ready&)> handler = c.handler;
    handler(ready);
  }
}

Ending EventLoop::Run() {
  while (!m_ended) {
    if (CheckStop()) break;
    m_polled.clear();
    m_entries.clear();
    for (const auto& [id, c] : m_channels) {
      m_polled.push_back(id);
      PollEntry e;
      e.waitable = c.waitable;
      e.read = c.read;
      e.write = c.write;
      m_entries.push_back(e);
    }
    Poll(m_entries, TimeoutMs());
    TakeTime();
    if (m_afterWait) m_afterWait();
    // What was ready when the wait ended is taken first (a byte that came
    // before a stop is read), then the stop ends the run at the top.
    RunReadyChannels();
    RunDueTimers();
  }
  return m_ending;
}

}  // namespace kalder_tool

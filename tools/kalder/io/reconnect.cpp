#include "io/reconnect.h"

#include <algorithm>

#include "cli/cli.h"

namespace kalder_tool {

ReconnectingSource::ReconnectingSource(std::unique_ptr<Source> first)
    : m_open(first->Reopener()), m_current(std::move(first)), m_name(m_current->Describe()) {}

ReconnectingSource::~ReconnectingSource() {
  if (m_loop == nullptr) return;
  if (m_timer != 0) m_loop->Cancel(m_timer);
  if (m_drop != 0) m_loop->Cancel(m_drop);
}

void ReconnectingSource::Start(EventLoop& loop, Handlers handlers) {
  m_loop = &loop;
  m_handlers = std::move(handlers);
  StartCurrent();
}

void ReconnectingSource::Pause(bool paused) {
  m_paused = paused;
  if (m_current != nullptr) m_current->Pause(paused);
}

std::string ReconnectingSource::Describe() const { return m_current != nullptr ? m_current->Describe() : m_name; }

void ReconnectingSource::StartCurrent() {
  Handlers h;
  h.opened = [this] {
    m_name = m_current->Describe();
    if (!m_opened) {
      m_opened = true;
      if (m_handlers.opened) m_handlers.opened();
      return;
    }
    m_fresh = true;
    m_handlers.reopened();
  };
  h.data = [this](const unsigned char* data, std::size_t length) {
    // Bytes again: the source is back for good, the next loss waits little.
    if (m_fresh) m_wait = kFirstWait;
    m_fresh = false;
    m_handlers.data(data, length);
  };
  h.end = [this](const char* how) { Lost(m_current->Describe() + ": " + how); };
  h.failed = [this](const std::string& error, bool opening) {
    if (!m_opened) {
      m_handlers.failed(error, opening);  // the first opening: the command's error
      return;
    }
    Lost(error);
  };
  // A connection refused at once goes within Start: then there is none to pause.
  m_current->Start(*m_loop, std::move(h));
  if (m_current != nullptr && m_paused) m_current->Pause(true);
}

void ReconnectingSource::Lost(const std::string& why) {
  if (m_current != nullptr) {
    m_name = m_current->Describe();
    if (m_drop != 0) m_loop->Cancel(m_drop);
    m_gone = std::move(m_current);
    m_drop = m_loop->Post([this] {
      m_drop = 0;
      m_gone.reset();
    });
  }
  const SteadyClock::duration wait = m_wait;
  m_wait = std::min(m_wait * 2, kLongestWait);
  m_fresh = false;
  m_timer = m_loop->After(wait, [this] {
    m_timer = 0;
    OpenAgain();
  });
  m_handlers.lost(why, wait);
}

void ReconnectingSource::OpenAgain() {
  std::unique_ptr<Source> next;
  try {
    next = m_open();
  } catch (const RuntimeError& e) {
    Lost(e.what());
    return;
  }
  m_current = std::move(next);
  StartCurrent();
}

}  // namespace kalder_tool

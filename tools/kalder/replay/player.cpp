#include "replay/player.h"

#include <algorithm>

#include "gps/calendar.h"

namespace kalder_tool {
namespace {

// A live capture that has said nothing for this long: the epoch held for its
// end goes as it is (kalder monitor lets held rows go after the same time).
constexpr auto kIdle = std::chrono::milliseconds(200);
// --pace none hands the output this much of a piece at a time: a joined piece
// whole (Timeline::kJoined), in one write to a FIFO made to hold several.
constexpr std::size_t kSlice = 256 * 1024;

}  // namespace

Player::Player(EventLoop& loop, const PlayOptions& options, Timeline& timeline, Output& output, PlayCounts& counts)
    : m_loop(loop), m_o(options), m_tl(timeline), m_output(output), m_count(counts) {}

Player::~Player() { CancelWaits(); }

void Player::CancelWaits() {
  if (m_timer != 0) m_loop.Cancel(m_timer);
  if (m_idle != 0) m_loop.Cancel(m_idle);
  if (m_input != 0) m_loop.Unwatch(m_input);
  m_timer = m_idle = m_input = 0;
}

void Player::Start() {
  Output::Events events;
  events.changed = [this] { OnOutputChanged(); };
  events.ended = [this](const Ending& ending) { m_loop.End(ending); };
  m_step = Step::Starting;
  m_output.Start(m_loop, std::move(events));
  // Sending starts when the first reader is there, so that nothing is lost to
  // a host that opens the port a moment later.
  m_step = Step::FirstReader;
  if (m_o.wait && !m_output.HasReader()) return;
  // On the first turn of the loop, which looks at the stop signals first.
  m_timer = m_loop.Post([this] {
    m_timer = 0;
    Begin();
  });
}

void Player::OnOutputChanged() {
  switch (m_step) {
    case Step::FirstReader:
      if (m_timer == 0 && m_output.HasReader()) Begin();
      break;
    case Step::Room: SendWhenRoom(); break;
    case Step::CaughtUp: PieceDone(); break;
    default: break;
  }
}

void Player::Begin() {
  m_step = Step::Due;
  m_playStart = m_loop.Now();
  if (m_o.pace == Pace::Time && m_o.retime) {
    // A receiver sends on whole seconds: the first epoch too, and at --speed 1
    // every epoch of a 1 Hz capture, stamped with them.
    const std::int64_t ms = FloorDiv(m_loop.HostNowNs(), 1000000) % 1000;
    if (ms > 0) m_playStart += std::chrono::milliseconds(1000 - ms);
  }
  StartPlay();
}

void Player::StartPlay() {
  if (m_play > 0) m_tl.Rewind();
  ++m_count.plays;
  m_playBytes = 0;
  m_any = false;
  Fetch();
}

void Player::Fetch() {
  const Timeline::Next next = m_tl.Take(m_piece);
  if (next == Timeline::Next::Ended) {
    EndPlay();
    return;
  }
  if (next == Timeline::Next::Ready) {
    m_any = true;
    Schedule();
    return;
  }
  // Waiting for the capture: its next bytes, or a moment without any.
  m_step = Step::Input;
  m_input = m_loop.Watch(m_tl.Input().ForReading(), true, false, [this](const Ready&) {
    CancelWaits();
    Fetch();
  });
  if (m_tl.Input().Live() && m_tl.Holding()) {
    m_idle = m_loop.After(kIdle, [this] {
      m_idle = 0;
      m_loop.Unwatch(m_input);
      m_input = 0;
      m_tl.FlushHeld();
      Fetch();
    });
  }
}

void Player::Schedule() {
  m_at = 0;
  m_stamped = false;
  switch (m_o.pace) {
    case Pace::Time: WaitFor(Step::Due, m_playStart + Seconds(m_piece.at / m_o.speed)); break;
    case Pace::Baud: WaitFor(Step::Due, m_playStart + Seconds(LineTime(m_playBytes))); break;
    case Pace::None: SendWhenRoom(); break;
  }
}

void Player::WaitFor(Step step, SteadyClock::time_point when) {
  m_step = step;
  m_due = when;
  m_timer = m_loop.At(when, [this] {
    m_timer = 0;
    if (m_step == Step::LastByte) {
      Finish();
    } else {
      SendWhenRoom();
    }
  });
}

void Player::SendWhenRoom() {
  // --pace none goes as fast as the reader takes the bytes: while nobody is
  // there it waits, asleep, for one to come.
  const bool room = m_o.pace == Pace::None ? m_output.HasReader() && m_output.CaughtUp() : m_output.Room();
  if (!room) {
    m_step = Step::Room;
    return;
  }
  SendNow();
}

bool Player::ResumeFromNow() {
  if (m_o.pace == Pace::None) return false;
  const SteadyClock::duration late = m_loop.Now() - m_due;
  if (late <= Seconds(m_tl.Period() / m_o.speed)) return false;
  m_playStart += late;
  // Stamps from the capture's clock (not taken when sent) move on by whole
  // seconds, keeping the receiver's place in the second.
  m_tl.MoveStamps(1000 * std::chrono::round<std::chrono::seconds>(late).count());
  if (m_o.pace != Pace::Time || !m_o.retime || m_stamped) return false;
  // As at the start: a receiver sends on whole seconds.
  const std::int64_t ms = FloorDiv(m_loop.HostNowNs(), 1000000) % 1000;
  if (ms == 0) return false;
  m_playStart += std::chrono::milliseconds(1000 - ms);
  WaitFor(Step::Due, m_loop.Now() + std::chrono::milliseconds(1000 - ms));
  return true;
}

void Player::SendNow() {
  if (ResumeFromNow()) return;
  if (!m_stamped) {
    m_bytes = m_tl.Bytes();  // retimed as it goes
    m_stamped = true;
  }
  while (m_at < m_bytes.size()) {
    const std::size_t n = SendLength(m_at);
    // A reader that takes it at once says so within the send: looked at below.
    m_step = Step::Sending;
    Send(m_bytes.substr(m_at, n));
    m_at += n;
    m_playBytes += n;
    if (m_at < m_bytes.size() && m_o.pace == Pace::Baud) {
      WaitFor(Step::Due, m_playStart + Seconds(LineTime(m_playBytes)));
      return;
    }
    // The rest of the piece once the reader has taken this part.
    if (m_at < m_bytes.size() && m_o.pace == Pace::None && !m_output.CaughtUp()) {
      m_step = Step::Room;
      return;
    }
  }
  PieceDone();
}

void Player::PieceDone() {
  if (m_o.pace == Pace::None && !m_output.CaughtUp()) {
    m_step = Step::CaughtUp;
    return;
  }
  m_count.sentences += m_piece.sentences;
  m_count.epochs += m_piece.epochs;
  // On the next turn, after the loop has looked at the stop and the readers.
  m_step = Step::Due;
  m_timer = m_loop.Post([this] {
    m_timer = 0;
    Fetch();
  });
}

void Player::EndPlay() {
  if (!m_any) {
    Finish();  // nothing to play, however often
    return;
  }
  const SteadyClock::time_point lastByte = m_playStart + Seconds(LineTime(m_playBytes));
  m_playStart += m_o.pace == Pace::Baud ? Seconds(LineTime(m_playBytes)) : Seconds(m_tl.PlayLength() / m_o.speed);
  ++m_play;
  if (m_o.loops == 0 || m_play < m_o.loops) {
    StartPlay();
    return;
  }
  if (m_o.pace == Pace::Baud) {
    WaitFor(Step::LastByte, lastByte);
    return;
  }
  Finish();
}

void Player::Finish() {
  m_step = Step::Finishing;
  m_output.Finish([this] { m_loop.End({}); });
}

void Player::Send(std::string_view bytes) {
  m_output.Send(bytes);
  m_count.bytes += bytes.size();
}

std::size_t Player::SendLength(std::size_t at) const {
  const std::size_t left = m_bytes.size() - at;
  if (m_output.Datagrams()) {
    for (std::size_t i = at; i < m_bytes.size(); ++i) {
      if (m_bytes[i] == '\n' || (m_bytes[i] == '\r' && (i + 1 == m_bytes.size() || m_bytes[i + 1] != '\n'))) {
        return i + 1 - at;
      }
    }
    return left;
  }
  if (m_o.pace == Pace::Baud) return std::min(left, std::max<std::size_t>(1, static_cast<std::size_t>(m_o.baud / 500)));
  // Fewer writes, each waking the reader once. Where the stream takes less at
  // a time, the rest of the slice waits in the writer's queue, one slice at most.
  if (m_o.pace == Pace::None) return std::min(left, kSlice);
  return left;
}

double Player::LineTime(std::uint64_t bytes) const {
  // 10 bits a byte, divided by --speed.
  return static_cast<double>(bytes) * 10.0 / static_cast<double>(m_o.baud) / m_o.speed;
}

SteadyClock::duration Player::Seconds(double s) {
  // One play of a year is a capture clock gone wrong; capped, so the conversion
  // cannot overflow.
  const double capped = std::min(s, 365.0 * 86400.0);
  return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(capped));
}

}  // namespace kalder_tool

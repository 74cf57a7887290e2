#include "replay/timeline.h"

#include <algorithm>
#include <cmath>

#include "gps/frames.h"
#include "gps/retime.h"
#include "gps/ubx.h"
#include "gps/ubx_retime.h"

namespace kalder_tool {

Timeline::Timeline(std::unique_ptr<CaptureInput> input, TimelineOptions options)
    : m_input(std::move(input)), m_options(std::move(options)) {
  Start();
}

Timeline::~Timeline() = default;

void Timeline::Start() {
  m_scanner = std::make_unique<SentenceScanner<Timeline>>(*this);
  const double hostNow = static_cast<double>(m_options.utcNowMs()) / 1000.0;
  m_dater = std::make_unique<EpochDater>([this](std::vector<TimedSentence>& epoch) { OnEpoch(epoch); },
                                         false, nullptr, hostNow);
  m_buffer.clear();
  m_bufferBegin = 0;
  m_released = 0;
  m_ready.clear();
  m_current.clear();
  m_begins.clear();
  m_dropTo = 0;
  m_ended = false;
  m_heldEnd = 0;
  m_cut = 0;
  m_haveEpoch = false;
  m_lastMs = 0;
  m_clock = 0.0;
  m_period = 1.0;
  m_sentenceClock = 0.0;
  m_frames.clear();
  m_haveUbx = false;
  m_ubxTow = 0;
  m_ubxClock = 0.0;
}

void Timeline::Rewind() {
  m_playOffset += PlayLength();
  m_input->Rewind();
  Start();
}

double Timeline::Step(double& clock, bool& have, double step) {
  if (!have) {
    have = true;
    clock = m_clock;
  } else if (step > 0.0 && step <= kMaxStep) {
    clock += step;
    m_period = step;
  } else if (step != 0.0) {
    // The same time again is the rest of an epoch that went early (held too
    // long, or a pause in a live capture): no step at all.
    clock += kJumpStep;
  }
  return clock;
}

void Timeline::OnFrame(const ScannedFrame& f) {
  if (f.kind != FrameKind::Ubx || f.begin < m_released) return;
  UbxTime t;
  const bool timed = ReadUbxTime(f.bytes, t) == UbxVerdict::Read && t.message != UbxMessage::TimTp;
  UbxFrameAt frame;
  frame.begin = f.begin;
  frame.size = f.bytes.size();
  if (timed && t.hasInstant) {
    // TIM-TP names the next pulse, not its epoch: no instant of an epoch.
    if (t.instant.scale == UbxInstant::Scale::Utc) {
      frame.hasUtc = true;
      frame.utcMs = t.instant.ms + (t.instant.secondSixty ? 1000 : 0);
    } else if (t.hasLeap) {
      frame.hasUtc = true;
      frame.utcMs = t.instant.ms + kGpsEpochUnixMs - std::int64_t{t.leap} * 1000;
    }
  }
  m_frames.push_back(frame);
  if (!timed || (m_haveUbx && t.towMs == m_ubxTow)) return;
  // The next epoch begins: the sentences before it are whole, and its bytes go
  // with the epoch before.
  const double before = m_ubxClock;
  m_cut = f.begin;
  if (m_dater->Holding()) m_dater->Flush();
  if (m_haveUbx && f.begin > m_released) {
    m_clock = before;
    Release(f.begin, true, nullptr);
  }
  std::int64_t stepMs = m_haveUbx ? std::int64_t{t.towMs} - std::int64_t{m_ubxTow} : 0;
  if (stepMs < -kMsPerWeek / 2) stepMs += kMsPerWeek;  // into the next week
  m_clock = Step(m_ubxClock, m_haveUbx, static_cast<double>(stepMs) / 1000.0);
  m_ubxTow = t.towMs;
}

void Timeline::OnSentence(const ScannedSentence& s) {
  m_begins.push_back(s.begin);
  TimedSentence timed;
  if (ReadTimedSentence(s, m_fields, timed) != TimeVerdict::Timed) return;
  // Begun in bytes already handed on (an epoch larger than kMaxHeld): its epoch
  // has gone without it.
  if (timed.begin < m_released) return;
  m_cut = std::max(timed.lineBegin, m_heldEnd);
  m_heldEnd = timed.end;
  m_dater->Add(std::move(timed));
}

void Timeline::OnEpoch(std::vector<TimedSentence>& sentences) {
  const TimedSentence& first = sentences.front();
  const std::int64_t ms = DaysFromCivil(first.date) * kMsPerDay +
                          static_cast<std::int64_t>(std::llround(first.time.time.SecondsOfDay() * 1000.0));
  const double step = m_haveEpoch ? static_cast<double>(ms - m_lastMs) / 1000.0 : 0.0;
  m_clock = Step(m_sentenceClock, m_haveEpoch, step);
  m_lastMs = ms;
  Release(m_cut, true, &sentences);
}

void Timeline::Release(std::uint64_t end, bool epoch, std::vector<TimedSentence>* sentences) {
  if (end <= m_released && !epoch) return;
  Epoch e;
  e.at = m_clock;
  e.begin = m_released;
  e.end = std::max(end, m_released);
  e.counts = epoch;
  if (sentences != nullptr) e.sentences = std::move(*sentences);
  // The sentences whose "$" lies in it.
  const auto inside = std::lower_bound(m_begins.begin(), m_begins.end(), e.end);
  e.sentenceCount = static_cast<std::uint64_t>(inside - m_begins.begin());
  m_begins.erase(m_begins.begin(), inside);
  const auto frames = std::find_if(m_frames.begin(), m_frames.end(),
                                   [&e](const UbxFrameAt& f) { return f.begin >= e.end; });
  e.frames.assign(m_frames.begin(), frames);
  m_frames.erase(m_frames.begin(), frames);
  m_released = e.end;
  m_ready.push_back(std::move(e));
}

Timeline::More Timeline::ReadMore() {
  if (m_ended) return More::Ended;
  const std::size_t before = m_buffer.size();
  const CaptureInput::Got got = m_input->Read(m_buffer);
  if (got == CaptureInput::Got::Nothing) return More::Waiting;
  m_scanner->Feed(m_buffer.data() + before, m_buffer.size() - before);
  const std::uint64_t streamEnd = m_scanner->Offset();
  if (got == CaptureInput::Got::End) {
    m_scanner->Finish();
    m_cut = streamEnd;
    m_dater->Flush();
    // The last UBX epoch, when no sentence ended it.
    Release(streamEnd, m_haveUbx && streamEnd > m_released, nullptr);
    m_ended = true;
    return More::Read;
  }
  if (streamEnd - m_released > kMaxHeld) {
    // An epoch without end, or bytes without a time: handed on as they are.
    m_cut = streamEnd;
    if (m_dater->Holding()) {
      m_dater->Flush();
    } else {
      Release(streamEnd, false, nullptr);
    }
  }
  return More::Read;
}

bool Timeline::Holding() const { return !m_ended && m_scanner->Offset() > m_released; }

void Timeline::FlushHeld() {
  if (m_ended) return;
  m_cut = m_scanner->Offset();
  if (m_dater->Holding()) {
    m_dater->Flush();
  } else {
    Release(m_cut, false, nullptr);
  }
}

Timeline::Next Timeline::Take(Piece& piece) {
  // The bytes of the piece before have gone out.
  if (m_dropTo > m_bufferBegin) {
    m_buffer.erase(0, static_cast<std::size_t>(m_dropTo - m_bufferBegin));
    m_bufferBegin = m_dropTo;
  }
  m_current.clear();
  for (;;) {
    const bool enough = !m_ready.empty() &&
                        (!m_options.join || m_ended || m_released - m_ready.front().begin >= kJoined);
    if (enough) break;
    const More more = ReadMore();
    if (more == More::Ended) break;
    // What is whole goes now; the rest when it comes.
    if (more == More::Waiting) {
      if (!m_ready.empty()) break;
      return Next::Waiting;
    }
  }
  if (m_ready.empty()) return Next::Ended;
  piece = Piece();
  piece.at = m_ready.front().at;
  std::uint64_t bytes = 0;
  do {
    Epoch& e = m_ready.front();
    bytes += e.end - e.begin;
    piece.sentences += e.sentenceCount;
    if (e.counts) ++piece.epochs;
    m_current.push_back(std::move(e));
    m_ready.pop_front();
  } while (m_options.join && !m_ready.empty() && bytes + (m_ready.front().end - m_ready.front().begin) <= kJoined);
  m_dropTo = m_current.back().end;
  return Next::Ready;
}

std::int64_t Timeline::StampMs(double at) {
  if (m_options.stampWhenSent) return m_options.utcNowMs() + m_options.shiftMs;
  if (!m_started) {
    m_started = true;
    m_startUtcMs = m_options.utcNowMs();
  }
  return m_startUtcMs + m_options.shiftMs + static_cast<std::int64_t>(std::llround((m_playOffset + at) * 1000.0));
}

std::string_view Timeline::Bytes() {
  if (m_current.empty()) return {};
  const std::uint64_t begin = m_current.front().begin, end = m_current.back().end;
  auto byteAt = [this](std::uint64_t offset) { return m_buffer.data() + (offset - m_bufferBegin); };
  if (!m_options.retime) return std::string_view(byteAt(begin), static_cast<std::size_t>(end - begin));
  m_out.clear();
  std::uint64_t at = begin;
  for (const Epoch& e : m_current) AppendRetimedEpoch(e, at);
  m_out.append(byteAt(at), static_cast<std::size_t>(end - at));
  return m_out;
}

void Timeline::AppendRetimedEpoch(const Epoch& e, std::uint64_t& at) {
  if (e.sentences.empty() && e.frames.empty()) return;
  auto byteAt = [this](std::uint64_t offset) { return m_buffer.data() + (offset - m_bufferBegin); };
  const RetimeRule& rule = m_options.rule;
  const std::int64_t stamp = StampMs(e.at);
  const RetimedUtc utc = RetimedUtcOf(stamp, rule);
  // One shift for all the frames of the epoch, from its old UTC (its first
  // sentence's, else its first frame's) to the host clock that is its new time:
  // the sentences say the same instant. An epoch of frames without a time of
  // their own (TIM-TP) moves as the one before it did.
  bool haveOld = !e.sentences.empty();
  std::int64_t oldUtcMs = 0;
  if (haveOld) {
    const TimedSentence& first = e.sentences.front();
    oldUtcMs = DaysFromCivil(first.date) * kMsPerDay +
               static_cast<std::int64_t>(std::llround(first.time.time.SecondsOfDay() * 1000.0));
  } else {
    for (const UbxFrameAt& f : e.frames) {
      if (!f.hasUtc) continue;
      haveOld = true;
      oldUtcMs = f.utcMs;
      break;
    }
  }
  // The sentences' time is cut to their decimals: the frames say that time too.
  std::int64_t newMs = stamp;
  if (!e.sentences.empty()) {
    const int decimals = e.sentences.front().time.time.decimals;
    const std::int64_t unit = decimals <= 0 ? 1000 : decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
    newMs = FloorDiv(stamp, unit) * unit;
  }
  if (haveOld) {
    m_lastShiftMs = newMs + rule.weekOffset * kMsPerWeek - oldUtcMs;
    m_haveShift = true;
  }
  // From the inserted second on, UTC is a second behind the GPS scale.
  const std::int64_t leapEnd = rule.leap ? (DaysFromCivil(rule.leapDay) + 1) * kMsPerDay : 0;
  const bool inserted = rule.leap && stamp >= leapEnd;
  const UbxShift shift{m_lastShiftMs, m_lastShiftMs - (inserted ? 1000 : 0)};
  UbxLeapPlay leap;
  leap.inserted = inserted;
  leap.secondsToEvent = static_cast<std::int32_t>(-FloorDiv(stamp - leapEnd, 1000));  // 0 from it on

  std::size_t i = 0, j = 0;
  while (i < e.sentences.size() || j < e.frames.size()) {
    if (j == e.frames.size() || (i < e.sentences.size() && e.sentences[i].begin < e.frames[j].begin)) {
      const TimedSentence& s = e.sentences[i++];
      if (s.split) continue;  // its bytes go as they are: the frame inside it is not its text
      m_out.append(byteAt(at), static_cast<std::size_t>(s.begin - at));
      AppendRetimed(m_out, std::string_view(byteAt(s.begin), static_cast<std::size_t>(s.end - s.begin)), *s.kind,
                    s.checksum, utc);
      at = s.end;
      continue;
    }
    const UbxFrameAt& f = e.frames[j++];
    if (!m_haveShift) continue;
    m_out.append(byteAt(at), static_cast<std::size_t>(f.begin - at));
    const std::size_t start = m_out.size();
    AppendRetimedUbx(m_out, std::string_view(byteAt(f.begin), f.size), shift);
    if (rule.leap) PlayUbxLeap(reinterpret_cast<unsigned char*>(&m_out[start]), f.size, leap);
    at = f.begin + f.size;
  }
}

}  // namespace kalder_tool

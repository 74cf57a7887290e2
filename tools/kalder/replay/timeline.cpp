#include "replay/timeline.h"

#include <algorithm>
#include <cmath>

#include "gps/retime.h"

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
}

void Timeline::Rewind() {
  m_playOffset += PlayLength();
  m_input->Rewind();
  Start();
}

void Timeline::OnFrame(const ScannedFrame&) {
  // Binary frames go out as the bytes around them do, unchanged.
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
  if (m_haveEpoch) {
    const double step = static_cast<double>(ms - m_lastMs) / 1000.0;
    if (step > 0.0 && step <= kMaxStep) {
      m_clock += step;
      m_period = step;
    } else if (step != 0.0) {
      // The same time again is the rest of an epoch that went early (held too
      // long, or a pause in a live capture): no step at all.
      m_clock += kJumpStep;
    }
  }
  m_haveEpoch = true;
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
    Release(streamEnd, false, nullptr);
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
  for (const Epoch& e : m_current) {
    if (e.sentences.empty()) continue;
    const RetimedUtc utc = RetimedUtcOf(StampMs(e.at), m_options.rule);
    for (const TimedSentence& s : e.sentences) {
      if (s.split) continue;  // its bytes go as they are: the frame inside it is not its text
      m_out.append(byteAt(at), static_cast<std::size_t>(s.begin - at));
      AppendRetimed(m_out, std::string_view(byteAt(s.begin), static_cast<std::size_t>(s.end - s.begin)), *s.kind,
                    s.checksum, utc);
      at = s.end;
    }
  }
  m_out.append(byteAt(at), static_cast<std::size_t>(end - at));
  return m_out;
}

}  // namespace kalder_tool

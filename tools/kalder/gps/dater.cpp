#include "gps/dater.h"

#include <cmath>
#include <cstring>

namespace kalder_tool {
namespace {

constexpr double kHalfDay = 43200.0;

// A bad checksum or a sentence cut off is not read at all.
bool Readable(SentenceStatus status) {
  return status != SentenceStatus::BadChecksum && status != SentenceStatus::Truncated;
}

// The anchor's date, a day on or back for a sentence at timeOfDay when midnight
// came between the two.
CivilDate Shifted(const CivilDate& date, double anchorTimeOfDay, double timeOfDay) {
  const double ahead = timeOfDay - anchorTimeOfDay;
  if (ahead >= -kHalfDay && ahead <= kHalfDay) return date;
  return AddDays(date, ahead < 0 ? 1 : -1);
}

}  // namespace

std::string_view DateSourceName(DateSource source) {
  // A row asks for it twice: a table, not a jump.
  static constexpr std::string_view kNames[] = {"sentence", "carried", "given", "host", "following"};
  const auto at = static_cast<std::size_t>(source);
  return at < sizeof kNames / sizeof kNames[0] ? kNames[at] : "?";
}

TimeVerdict ReadTimedSentence(const ScannedSentence& s, SentenceFields& fields, TimedSentence& sentence) {
  // Most sentences carry no time: they cost no more than this look at the address.
  const SentenceKind* kind = TimeKindOf(s.text);
  if (kind != nullptr) return ReadTimedSentence(s, *kind, fields, sentence);
  return Readable(s.status) ? TimeVerdict::NoTime : TimeVerdict::Rejected;
}

TimeVerdict ReadTimedSentence(const ScannedSentence& s, const SentenceKind& kind,
                              SentenceFields& fields, TimedSentence& sentence,
                              std::string* problem) {
  if (!Readable(s.status)) return TimeVerdict::Rejected;
  // Without a checksum only its fields show a cut: too few, and it was cut off.
  // Fields past those read and counted are not split.
  const bool checked = s.status == SentenceStatus::Good;
  const std::size_t read = LastFieldRead(kind) + 1;
  SplitFields(s.text, fields, checked || read > kind.fields ? read : kind.fields);
  if (!checked && fields.size() < kind.fields) return TimeVerdict::Truncated;
  sentence.time = ReadTime(kind, fields, problem);
  const std::string_view address = fields[0].substr(0, TimedSentence::kAddressRoom);
  std::memcpy(sentence.address, address.data(), address.size());
  sentence.addressSize = static_cast<std::uint8_t>(address.size());
  if (sentence.time.status == SentenceTime::Status::None) return TimeVerdict::NoTime;
  if (sentence.time.status == SentenceTime::Status::Invalid) return TimeVerdict::Invalid;
  sentence.kind = &kind;
  sentence.line = s.line;
  sentence.begin = s.begin;
  sentence.end = s.end;
  sentence.split = s.end - s.begin != s.text.size();
  sentence.lineBegin = s.lineBegin;
  sentence.checksum = s.status == SentenceStatus::Good;
  sentence.stamp = s.stamp;
  return TimeVerdict::Timed;
}

void HostDate(double utcUnix, CivilDate& date, double& timeOfDay) {
  const double days = std::floor(utcUnix / static_cast<double>(kSecondsPerDay));
  date = CivilFromDays(static_cast<std::int64_t>(days));
  timeOfDay = utcUnix - days * static_cast<double>(kSecondsPerDay);
}

EpochDater::EpochDater(Emit emit, bool live, const CivilDate* given, double hostNow, bool backward)
    : m_emit(std::move(emit)),
      m_live(live),
      m_haveGiven(given != nullptr),
      m_given(given != nullptr ? *given : CivilDate{}),
      m_hostNow(hostNow),
      m_backward(backward) {}

void EpochDater::Add(TimedSentence&& sentence) {
  if (!m_held.empty() && m_held.front().time.time.SecondsOfDay() != sentence.time.time.SecondsOfDay()) {
    Flush();
  }
  if (m_held.capacity() == 0) m_held.reserve(16);  // an epoch's sentences, without regrowing
  m_held.push_back(std::move(sentence));
}

void EpochDater::Flush() {
  if (m_held.empty()) return;
  // The first dated sentence of the epoch dates the time-only ones before it.
  const TimedSentence* firstDated = nullptr;
  for (const auto& s : m_held) {
    if (s.time.hasDate) {
      firstDated = &s;
      break;
    }
  }
  if (m_backward && !m_dated.set) {
    if (firstDated == nullptr && m_waitingSentences + m_held.size() <= kMaxWaiting) {
      m_waitingSentences += m_held.size();
      m_waiting.push_back(std::move(m_held));
      m_held.clear();
      return;
    }
    // The first date, or too long without one: what waited goes first.
    m_backward = false;
    ReleaseWaiting(firstDated);
  }
  for (auto& s : m_held) Resolve(s, firstDated);
  m_emit(m_held);
  m_held.clear();
}

void EpochDater::Finish() {
  Flush();
  m_backward = false;
  ReleaseWaiting(nullptr);
}

void EpochDater::ReleaseWaiting(const TimedSentence* anchor) {
  if (anchor != nullptr) {
    Anchor back{true, anchor->time.date, anchor->time.time.SecondsOfDay()};
    for (auto epoch = m_waiting.rbegin(); epoch != m_waiting.rend(); ++epoch) {
      for (auto s = epoch->rbegin(); s != epoch->rend(); ++s) {
        const double timeOfDay = s->time.time.SecondsOfDay();
        s->date = Shifted(back.date, back.timeOfDay, timeOfDay);
        s->dateSource = DateSource::Following;
        back = {true, s->date, timeOfDay};
      }
    }
  } else {
    for (auto& epoch : m_waiting) {
      for (auto& s : epoch) Resolve(s, nullptr);
    }
  }
  for (auto& epoch : m_waiting) m_emit(epoch);
  m_waiting.clear();
  m_waitingSentences = 0;
}

void EpochDater::Resolve(TimedSentence& s, const TimedSentence* epochDated) {
  const double timeOfDay = s.time.time.SecondsOfDay();
  if (s.time.hasDate) {
    m_dated = {true, s.time.date, timeOfDay};
    s.date = s.time.date;
    s.dateSource = DateSource::Sentence;
    return;
  }
  s.dateSource = DateSource::Carried;
  if (epochDated != nullptr && &s < epochDated) {  // before its epoch's dated sentence
    s.date = epochDated->time.date;
    return;
  }
  if (m_dated.set) {
    s.date = Shifted(m_dated.date, m_dated.timeOfDay, timeOfDay);
    return;
  }
  if (m_haveGiven || !m_live) {
    if (!m_moving.set) {
      double ignored = 0.0;
      if (m_haveGiven) {
        m_moving.date = m_given;
      } else {
        HostDate(m_hostNow, m_moving.date, ignored);
      }
      m_moving.set = true;
      m_moving.timeOfDay = timeOfDay;
    }
    s.date = Shifted(m_moving.date, m_moving.timeOfDay, timeOfDay);
    m_moving.date = s.date;
    m_moving.timeOfDay = timeOfDay;
    s.dateSource = m_haveGiven ? DateSource::Given : DateSource::Host;
    return;
  }
  CivilDate hostDate;
  double hostTimeOfDay = 0.0;
  HostDate(static_cast<double>(s.stamp) * 1e-9, hostDate, hostTimeOfDay);
  s.date = Shifted(hostDate, hostTimeOfDay, timeOfDay);
  s.dateSource = DateSource::Host;
}

}  // namespace kalder_tool

/*
 * Gives each timed sentence a ddmmyy date and passes it to a callback in input order. Add collects
 * sentences sharing one time of day; a different time, or Flush, sends the batch through Resolve.
 * Resolve prefers the sentence's own date, then its epoch's, then the last dated sentence's, and
 * only then a given or host date. Two anchors outlive a batch: m_dated and m_moving.
 */
#include "monitor/dating.h"

#include <cmath>
#include <cstdio>

#include <kalder/CENTime.h>

#include "gps/leap.h"

namespace kalder_tool {
namespace {

constexpr double kHalfDay = 43200.0;

std::string Ddmmyy(int day, int month, int year) {
  char text[16];
  // The year's double modulo keeps it in 00-99 even when negative: -1 gives 99.
  std::snprintf(text, sizeof text, "%02d%02d%02d", day % 100, month % 100, ((year % 100) + 100) % 100);
  return text;
}

}  // namespace

const char* DateSourceName(DateSource source) {
  switch (source) {
    case DateSource::Sentence: return "sentence";
    case DateSource::Carried: return "carried";
    case DateSource::Given: return "given";
    case DateSource::Host: return "host";
  }
  return "?";
}

std::string TimeForLibrary(const TimeFields& tf) {
  if (!tf.secondSixty) return tf.time;
  std::string t = tf.time;
  // Overwrites the seconds digits in place, so the text must hold at least hhmmss: 235960 becomes
  // 235959.
  t[4] = '5';
  t[5] = '9';
  return t;
}

void HostDate(double utcUnix, std::string& ddmmyy, double& timeOfDay) {
  // Floor, not truncation, keeps the fraction in 0 to 1 before 1970 too: -0.25 gives second -1 and
  // fraction 0.75.
  const double whole = std::floor(utcUnix);
  const UtcDay d = UtcDayOf(static_cast<std::int64_t>(whole));
  ddmmyy = Ddmmyy(d.day, d.month, static_cast<int>(d.year));
  timeOfDay = static_cast<double>(d.secondOfDay) + (utcUnix - whole);
}

EpochDater::EpochDater(Emit emit, bool live, std::string given, double hostNow)
    : m_emit(std::move(emit)), m_live(live), m_given(std::move(given)), m_hostNow(hostNow) {}

void EpochDater::Add(TimedSentence sentence) {
  if (!m_held.empty() && m_held.front().fields.timeOfDay != sentence.fields.timeOfDay) Flush();
  m_held.push_back(std::move(sentence));
}

void EpochDater::Flush() {
  // The first dated sentence of the epoch dates the time-only ones before it.
  const TimedSentence* firstDated = nullptr;
  for (const auto& s : m_held) {
    if (s.fields.hasDate) {
      firstDated = &s;
      break;
    }
  }
  // Runs before the clear because firstDated points into m_held.
  for (auto& s : m_held) Resolve(s, firstDated);
  m_held.clear();
}

std::string EpochDater::Shifted(const Anchor& anchor, double timeOfDay) {
  const double ahead = timeOfDay - anchor.timeOfDay;
  if (ahead >= -kHalfDay && ahead <= kHalfDay) return anchor.date;
  // dd is 01-31; moved, 00-32, which the library carries.
  const int day = (anchor.date[0] - '0') * 10 + (anchor.date[1] - '0') + (ahead < 0 ? 1 : -1);
  std::string date = anchor.date;
  date[0] = static_cast<char>('0' + day / 10);
  date[1] = static_cast<char>('0' + day % 10);
  return date;
}

void EpochDater::MoveTo(Anchor& anchor, const TimeFields& tf, const std::string& ddmmyy) {
  // The library carries a day 00 or 32; its UTC fields give the real day.
  CENTime t;
  t.SetTimeUTC_NMEA0183(TimeForLibrary(tf).c_str(), ddmmyy.c_str());
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  double second = 0.0;
  t.GetTimeUTC(day, month, year, hour, minute, second);
  anchor.set = true;
  // Storing the real day lets the next Shifted start from 01-31 again.
  anchor.date = Ddmmyy(day, month, year);
  anchor.timeOfDay = tf.timeOfDay;
}

void EpochDater::Resolve(TimedSentence& s, const TimedSentence* epochDated) {
  const TimeFields& tf = s.fields;
  if (tf.hasDate) {
    m_dated.set = true;
    m_dated.date = tf.date;
    m_dated.timeOfDay = tf.timeOfDay;
    m_emit(s, tf.date, DateSource::Sentence);
    return;
  }
  // Comparing addresses gives input order, as both are elements of m_held.
  if (epochDated != nullptr && &s < epochDated) {  // before its epoch's dated sentence
    m_emit(s, epochDated->fields.date, DateSource::Carried);
    return;
  }
  if (m_dated.set) {
    m_emit(s, Shifted(m_dated, tf.timeOfDay), DateSource::Carried);
    return;
  }
  if (!m_given.empty() || !m_live) {
    if (!m_moving.set) {
      m_moving.set = true;
      if (!m_given.empty()) {
        m_moving.date = m_given;
      } else {
        HostDate(m_hostNow, m_moving.date, m_moving.timeOfDay);
      }
      // The first row's own time replaces the host's, so that row takes the starting date
      // unshifted.
      m_moving.timeOfDay = tf.timeOfDay;
    }
    const std::string date = Shifted(m_moving, tf.timeOfDay);
    MoveTo(m_moving, tf, date);
    m_emit(s, date, m_given.empty() ? DateSource::Host : DateSource::Given);
    return;
  }
  // Built afresh from each sentence's stamp, so no earlier row affects a live host date.
  Anchor host;
  host.set = true;
  HostDate(s.stamp, host.date, host.timeOfDay);
  m_emit(s, Shifted(host, tf.timeOfDay), DateSource::Host);
}

}  // namespace kalder_tool

// The test side of the NTP SHM reference clock: a reader of a unit's segment as
// chronyd and ntpd read it (mode 1: count before and after the copy equal, valid
// set), and a choice of units no other program on the machine is using.
#ifndef KALDER_TOOL_TESTS_NTP_SHM_READER_H
#define KALDER_TOOL_TESTS_NTP_SHM_READER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "system/ntp_shm.h"

namespace kalder_test {

// A unit from 100 to 255 whose segment this call made (size bytes, mode 0666),
// so that tests running at the same time never share one; -1 when none is free.
int ClaimShmUnit(std::size_t size = sizeof(kalder_tool::NtpShmTime));
// Removes the unit's segment (once the last process detached).
void RemoveShmSegment(int unit);

// A unit of the test's own (its segment made by ClaimShmUnit), removed however
// the test ends; unit is -1 when none was free.
struct ScratchUnit {
  explicit ScratchUnit(std::size_t size = sizeof(kalder_tool::NtpShmTime)) : unit(ClaimShmUnit(size)) {}
  ~ScratchUnit() {
    if (unit >= 0) RemoveShmSegment(unit);
  }
  ScratchUnit(const ScratchUnit&) = delete;
  ScratchUnit& operator=(const ScratchUnit&) = delete;
  int unit;
};

class ShmReader {
public:
  // Attaches the unit's segment, which must exist; Attached() says whether it did.
  explicit ShmReader(int unit);
  ~ShmReader();
  ShmReader(const ShmReader&) = delete;
  ShmReader& operator=(const ShmReader&) = delete;

  bool Attached() const { return m_segment != nullptr; }
  // A whole sample, or nothing when valid is clear or a write came between.
  // The sample is left valid (chronyd would clear it).
  std::optional<kalder_tool::NtpShmTime> Read() const;
  // The segment's mode bits and size.
  unsigned Mode() const;
  std::size_t Size() const;
  // True when the unit's key names no segment now, or another one than this
  // reader's (it was removed, and maybe made again).
  bool Stale() const;

private:
  int m_unit;
  int m_id = -1;
  volatile kalder_tool::NtpShmTime* m_segment = nullptr;  // read-write: see Read
};

// Every distinct sample (by count) a reader polling flat out saw, in order, as
// a daemon reads them: from the segment the unit's key names, attached again
// when that changes.
class SampleCollector {
public:
  explicit SampleCollector(int unit) : m_unit(unit), m_thread([this] { Poll(); }) {}
  ~SampleCollector() { Stop(); }
  SampleCollector(const SampleCollector&) = delete;
  SampleCollector& operator=(const SampleCollector&) = delete;
  void Stop();
  std::vector<kalder_tool::NtpShmTime> Samples();

private:
  void Poll();

  int m_unit;
  std::atomic<bool> m_done {false};
  std::mutex m_mutex;
  std::vector<kalder_tool::NtpShmTime> m_samples;
  std::thread m_thread;
};

// The sample's two times, seconds since 1970.
double ClockOf(const kalder_tool::NtpShmTime& t);
double ReceiveOf(const kalder_tool::NtpShmTime& t);

}  // namespace kalder_test

#endif

#include "ntp_shm_reader.h"

#include <chrono>
#include <memory>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace kalder_test {
namespace {

key_t KeyOf(int unit) { return static_cast<key_t>(kalder_tool::kNtpShmKeyBase + static_cast<unsigned>(unit)); }

}  // namespace

int ClaimShmUnit(std::size_t size) {
  for (int unit = 100; unit <= kalder_tool::kNtpShmMaxUnit; ++unit) {
    if (::shmget(KeyOf(unit), size, IPC_CREAT | IPC_EXCL | 0666) >= 0) return unit;
  }
  return -1;
}

void RemoveShmSegment(int unit) {
  const int id = ::shmget(KeyOf(unit), 0, 0);
  if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
}

ShmReader::ShmReader(int unit) : m_unit(unit) {
  m_id = ::shmget(KeyOf(unit), 0, 0);
  if (m_id < 0) return;
  void* address = ::shmat(m_id, nullptr, 0);
  if (address != reinterpret_cast<void*>(-1)) m_segment = static_cast<volatile kalder_tool::NtpShmTime*>(address);
}

ShmReader::~ShmReader() {
  if (m_segment != nullptr) ::shmdt(const_cast<kalder_tool::NtpShmTime*>(m_segment));
}

std::optional<kalder_tool::NtpShmTime> ShmReader::Read() const {
  // chronyd's order: count, the copy, count again. The builtins keep the copy
  // between the two (the second is a read-modify-write that changes nothing).
  const int before = __atomic_load_n(&m_segment->count, __ATOMIC_SEQ_CST);
  kalder_tool::NtpShmTime copy {};
  copy.mode = m_segment->mode;
  copy.count = before;
  copy.clockTimeStampSec = m_segment->clockTimeStampSec;
  copy.clockTimeStampUSec = m_segment->clockTimeStampUSec;
  copy.receiveTimeStampSec = m_segment->receiveTimeStampSec;
  copy.receiveTimeStampUSec = m_segment->receiveTimeStampUSec;
  copy.leap = m_segment->leap;
  copy.precision = m_segment->precision;
  copy.nsamples = m_segment->nsamples;
  copy.valid = m_segment->valid;
  copy.clockTimeStampNSec = m_segment->clockTimeStampNSec;
  copy.receiveTimeStampNSec = m_segment->receiveTimeStampNSec;
  const int after = __atomic_fetch_add(&m_segment->count, 0, __ATOMIC_SEQ_CST);
  if (copy.valid == 0 || after != before) return std::nullopt;
  return copy;
}

unsigned ShmReader::Mode() const {
  shmid_ds info {};
  return ::shmctl(m_id, IPC_STAT, &info) == 0 ? info.shm_perm.mode & 0777u : 0u;
}

std::size_t ShmReader::Size() const {
  shmid_ds info {};
  return ::shmctl(m_id, IPC_STAT, &info) == 0 ? info.shm_segsz : 0u;
}

bool ShmReader::Stale() const { return ::shmget(KeyOf(m_unit), 0, 0) != m_id; }

void SampleCollector::Stop() {
  m_done = true;
  if (m_thread.joinable()) m_thread.join();
}

std::vector<kalder_tool::NtpShmTime> SampleCollector::Samples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_samples;
}

void SampleCollector::Poll() {
  std::unique_ptr<ShmReader> reader;
  int last = 0;
  bool any = false;
  while (!m_done) {
    if (reader == nullptr || !reader->Attached() || reader->Stale()) reader = std::make_unique<ShmReader>(m_unit);
    const auto got = reader->Attached() ? reader->Read() : std::nullopt;
    if (got && (!any || got->count != last)) {
      any = true;
      last = got->count;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_samples.push_back(*got);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

double ClockOf(const kalder_tool::NtpShmTime& t) {
  return static_cast<double>(t.clockTimeStampSec) + t.clockTimeStampNSec * 1e-9;
}
double ReceiveOf(const kalder_tool::NtpShmTime& t) {
  return static_cast<double>(t.receiveTimeStampSec) + t.receiveTimeStampNSec * 1e-9;
}

}  // namespace kalder_test

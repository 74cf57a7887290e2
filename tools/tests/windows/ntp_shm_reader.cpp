// ntp_shm_reader UNIT COUNT SECONDS: reads the NTP SHM unit's file mapping as
// ntpd for Windows does (Global\NTP<unit>, else NTP<unit>), with the mode-1
// protocol, and prints each new whole sample as one line
//   count mode valid clock_sec clock_usec clock_nsec receive_sec receive_usec receive_nsec leap precision
// until it has COUNT samples or SECONDS have passed. Exits 0 with COUNT
// samples, 1 without, 2 when the mapping never appeared.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "system/ntp_shm.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ntp_shm_reader UNIT COUNT SECONDS\n");
    return 2;
  }
  const std::wstring local = L"NTP" + std::to_wstring(std::atoi(argv[1]));
  const std::wstring global = L"Global\\" + local;
  const int wanted = std::atoi(argv[2]);
  const ULONGLONG deadline = ::GetTickCount64() + 1000ull * std::strtoull(argv[3], nullptr, 10);
  HANDLE mapping = nullptr;
  while (mapping == nullptr && ::GetTickCount64() < deadline) {
    mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, global.c_str());
    if (mapping == nullptr) mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, local.c_str());
    if (mapping == nullptr) ::Sleep(20);
  }
  if (mapping == nullptr) {
    std::fprintf(stderr, "ntp_shm_reader: no mapping %ls: %lu\n", local.c_str(), ::GetLastError());
    return 2;
  }
  const auto* segment = static_cast<const volatile kalder_tool::NtpShmTime*>(
      ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(kalder_tool::NtpShmTime)));
  if (segment == nullptr) {
    std::fprintf(stderr, "ntp_shm_reader: MapViewOfFile: %lu\n", ::GetLastError());
    return 2;
  }
  std::printf("mapped %ls\n", local.c_str());
  std::fflush(stdout);
  int got = 0;
  bool any = false;
  int last = 0;
  while (got < wanted && ::GetTickCount64() < deadline) {
    const int before = segment->count;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const int mode = segment->mode, valid = segment->valid, leap = segment->leap, precision = segment->precision;
    const std::int64_t clockSec = segment->clockTimeStampSec, receiveSec = segment->receiveTimeStampSec;
    const int clockUsec = segment->clockTimeStampUSec, receiveUsec = segment->receiveTimeStampUSec;
    const unsigned clockNsec = segment->clockTimeStampNSec, receiveNsec = segment->receiveTimeStampNSec;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (valid != 0 && segment->count == before && (!any || before != last)) {
      any = true;
      last = before;
      ++got;
      std::printf("%d %d %d %" PRId64 " %d %u %" PRId64 " %d %u %d %d\n", before, mode, valid, clockSec, clockUsec,
                  clockNsec, receiveSec, receiveUsec, receiveNsec, leap, precision);
      std::fflush(stdout);
    }
    ::Sleep(1);
  }
  return got >= wanted ? 0 : 1;
}

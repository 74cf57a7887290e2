#include "system/ntp_shm.h"

#include <cerrno>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

#include "cli/cli.h"

namespace kalder_tool {

NtpShm::NtpShm(int unit) : m_unit(unit) {
  CheckNtpShmUnit(unit);
  const auto key = static_cast<key_t>(kNtpShmKeyBase + static_cast<std::uint32_t>(unit));
  // ntpd reads units 0 and 1 only when root's alone; the others are for users.
  const int mode = unit < 2 ? 0600 : 0666;
  // Size 0 attaches a segment of any size, which is then checked: a reader that
  // made it 96 bytes, or another program's segment that only shares the key.
  int id = ::shmget(key, 0, 0);
  if (id < 0 && errno == ENOENT) id = ::shmget(key, sizeof(NtpShmTime), IPC_CREAT | IPC_EXCL | mode);
  if (id < 0 && errno == EEXIST) id = ::shmget(key, 0, 0);  // a reader made it meanwhile
  if (id < 0) throw RuntimeError(NtpShmUnitName(unit) + ": " + std::strerror(errno));
  shmid_ds info {};
  if (::shmctl(id, IPC_STAT, &info) != 0) throw RuntimeError(NtpShmUnitName(unit) + ": " + std::strerror(errno));
  if (info.shm_segsz != sizeof(NtpShmTime)) {
    throw RuntimeError(NtpShmUnitName(unit) + ": the segment is " + std::to_string(info.shm_segsz) +
                       " bytes, not " + std::to_string(sizeof(NtpShmTime)));
  }
  void* address = ::shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    throw RuntimeError(NtpShmUnitName(unit) + ": " + std::strerror(errno));
  }
  m_segment = static_cast<NtpShmTime*>(address);
}

NtpShm::~NtpShm() { ::shmdt(m_segment); }

}  // namespace kalder_tool

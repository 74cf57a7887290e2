#include "system/ntp_shm.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "cli/cli.h"
#include "system/posix/user_name.h"

namespace kalder_tool {
namespace {

// The unit's lock: a socket bound to an abstract name (Linux), which no file
// holds and which goes with the process however it ends, as a serial port's
// flock does. It listens, so that a second writer can ask who has it.
sockaddr_un LockAddress(int unit, socklen_t& length) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const int n = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "kalder/ntp-shm/%d", unit);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
  return address;
}

// "busy: ... (pid N)": the holder's process, from the kernel's credentials of
// its listening socket.
std::string Holder(int unit) {
  socklen_t length = 0;
  const sockaddr_un address = LockAddress(unit, length);
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  std::string holder = "another process";
  ucred cred {};
  socklen_t credLength = sizeof cred;
  if (probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &cred, &credLength) == 0 && cred.pid > 0) {
    holder += " (pid " + std::to_string(cred.pid) + ")";
  }
  if (probe >= 0) ::close(probe);
  return holder;
}

}  // namespace

void NtpShm::Lock() {
  m_lock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_lock < 0) throw RuntimeError(NtpShmUnitName(m_unit) + ": " + std::strerror(errno));
  socklen_t length = 0;
  const sockaddr_un address = LockAddress(m_unit, length);
  if (::bind(m_lock, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(m_lock, 4) != 0) {
    const int error = errno;
    Unlock();
    if (error == EADDRINUSE) {
      throw RuntimeError(NtpShmUnitName(m_unit) + ": busy: " + Holder(m_unit) + " writes its samples");
    }
    throw RuntimeError(NtpShmUnitName(m_unit) + ": " + std::strerror(error));
  }
}

void NtpShm::Unlock() {
  if (m_lock >= 0) ::close(m_lock);
  m_lock = -1;
}

void NtpShm::Detach() {
  if (m_segment != nullptr) ::shmdt(m_segment);
  m_segment = nullptr;
  m_id = -1;
}

void NtpShm::Attach() {
  Detach();
  const std::string name = NtpShmUnitName(m_unit);
  const auto key = static_cast<key_t>(kNtpShmKeyBase + static_cast<std::uint32_t>(m_unit));
  // ntpd reads units 0 and 1 only when root's alone; the others are for users.
  const int mode = m_unit < 2 ? 0600 : 0666;
  // Size 0 attaches a segment of any size, which is then checked: a reader that
  // made it 96 bytes, or another program's segment that only shares the key.
  int id = ::shmget(key, 0, 0);
  if (id < 0 && errno == ENOENT) id = ::shmget(key, sizeof(NtpShmTime), IPC_CREAT | IPC_EXCL | mode);
  if (id < 0 && errno == EEXIST) id = ::shmget(key, 0, 0);  // a reader made it meanwhile
  if (id < 0) throw RuntimeError(name + ": " + std::strerror(errno));
  shmid_ds info {};
  if (::shmctl(id, IPC_STAT, &info) != 0) throw RuntimeError(name + ": " + std::strerror(errno));
  if (info.shm_segsz != sizeof(NtpShmTime)) {
    throw RuntimeError(name + ": the segment is " + std::to_string(info.shm_segsz) + " bytes, not " +
                       std::to_string(sizeof(NtpShmTime)));
  }
  // Only the owner or the creator can change these (or remove the segment), and
  // neither is anybody but root or us once the check has passed.
  ShmHolders holders;
  holders.owner = info.shm_perm.uid;
  holders.creator = info.shm_perm.cuid;
  holders.self = ::geteuid();
  holders.mode = info.shm_perm.mode & 07777u;
  holders.ownerName = UserName(info.shm_perm.uid);
  holders.creatorName = UserName(info.shm_perm.cuid);
  const std::string problem = ShmTrustProblem(m_unit, holders);
  if (!problem.empty()) throw RuntimeError(problem);
  void* address = ::shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) throw RuntimeError(name + ": " + std::strerror(errno));
  m_id = id;
  m_segment = static_cast<NtpShmTime*>(address);
}

bool NtpShm::Removed() const {
  if (m_segment == nullptr) return false;
  shmid_ds info {};
  // Gone from the kernel's table, or marked to go when the last one detaches.
  return ::shmctl(m_id, IPC_STAT, &info) != 0 || (info.shm_perm.mode & SHM_DEST) != 0;
}

}  // namespace kalder_tool

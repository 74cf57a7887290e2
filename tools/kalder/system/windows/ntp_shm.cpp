// ntpd for Windows reads its SHM units from named file mappings: a global name
// first, which needs SeCreateGlobalPrivilege to create (services, elevated
// users), else the session's own name.
#include "system/ntp_shm.h"

#include <windows.h>

#include "cli/cli.h"
#include "system/windows/system_message.h"

namespace kalder_tool {

void NtpShm::Lock() {
  // A named mutex, which goes with the process however it ends. Global, as the
  // mapping may be; any user may make a global mutex.
  const std::wstring lock = L"Global\\kalder-ntp-shm-" + std::to_wstring(m_unit);
  ::SetLastError(ERROR_SUCCESS);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, lock.c_str());
  const DWORD made = ::GetLastError();
  if (mutex != nullptr && made != ERROR_ALREADY_EXISTS) {
    m_mutex = mutex;
    return;
  }
  if (mutex != nullptr) ::CloseHandle(mutex);
  // Another user's mutex of that name is one we may not open: taken too.
  if (mutex != nullptr || made == ERROR_ACCESS_DENIED) {
    throw RuntimeError(NtpShmUnitName(m_unit) + ": busy: another process writes its samples");
  }
  throw RuntimeError(NtpShmUnitName(m_unit) + ": " + SystemMessage(made));
}

void NtpShm::Unlock() {
  if (m_mutex != nullptr) ::CloseHandle(static_cast<HANDLE>(m_mutex));
  m_mutex = nullptr;
}

void NtpShm::Detach() {
  if (m_segment != nullptr) ::UnmapViewOfFile(m_segment);
  if (m_handle != nullptr) ::CloseHandle(static_cast<HANDLE>(m_handle));
  m_segment = nullptr;
  m_handle = nullptr;
}

void NtpShm::Attach() {
  Detach();
  // Units from 2 on are anybody's, as ntpd makes them: a null DACL.
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES everyone {};
  SECURITY_ATTRIBUTES* security = nullptr;
  if (m_unit >= 2 && ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) != 0 &&
      ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE) != 0) {
    everyone.nLength = sizeof everyone;
    everyone.lpSecurityDescriptor = &descriptor;
    everyone.bInheritHandle = FALSE;
    security = &everyone;
  }
  const std::wstring local = L"NTP" + std::to_wstring(m_unit);
  const std::wstring global = L"Global\\" + local;
  HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0,
                                        sizeof(NtpShmTime), global.c_str());
  if (mapping == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
    mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0,
                                   sizeof(NtpShmTime), local.c_str());
  }
  if (mapping == nullptr) throw RuntimeError(NtpShmUnitName(m_unit) + ": " + SystemMessage(::GetLastError()));
  void* view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(NtpShmTime));
  if (view == nullptr) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(mapping);
    throw RuntimeError(NtpShmUnitName(m_unit) + ": " + SystemMessage(e));
  }
  // A mapping is made in whole pages: one another program made smaller than
  // the segment shows less than it in the view's region.
  MEMORY_BASIC_INFORMATION region {};
  if (::VirtualQuery(view, &region, sizeof region) == 0 || region.RegionSize < sizeof(NtpShmTime)) {
    ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    throw RuntimeError(NtpShmUnitName(m_unit) + ": the mapping is smaller than " +
                       std::to_string(sizeof(NtpShmTime)) + " bytes");
  }
  m_handle = mapping;
  m_segment = static_cast<NtpShmTime*>(view);
}

bool NtpShm::Removed() const { return false; }

}  // namespace kalder_tool

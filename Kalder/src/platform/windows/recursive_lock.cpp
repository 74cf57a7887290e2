// The recursive lock on Windows: a critical section, which the thread holding it
// may enter again.
#include "platform/recursive_lock.h"

#include <new>

#include <windows.h>

namespace kalder::platform {

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= RecursiveLock::kStorageBytes,
              "RecursiveLock's storage must hold a CRITICAL_SECTION");
static_assert(alignof(CRITICAL_SECTION) <= 8, "RecursiveLock's storage is 8-aligned");

}  // namespace

RecursiveLock::RecursiveLock() noexcept {
  // Cannot fail since Windows Vista.
  InitializeCriticalSection(new (m_storage) CRITICAL_SECTION);
}

RecursiveLock::~RecursiveLock() {
  DeleteCriticalSection(std::launder(reinterpret_cast<CRITICAL_SECTION*>(m_storage)));
}

void RecursiveLock::lock() noexcept {
  EnterCriticalSection(std::launder(reinterpret_cast<CRITICAL_SECTION*>(m_storage)));
}

void RecursiveLock::unlock() noexcept {
  LeaveCriticalSection(std::launder(reinterpret_cast<CRITICAL_SECTION*>(m_storage)));
}

}  // namespace kalder::platform

#include "log/shared_handle.h"

#include <atomic>
#include <mutex>
#include <new>

#include "frame/module.h"
#include "log/status_log_imp.h"
#include "platform/cancellation.h"

namespace kalder::detail {
namespace {

// Both constant-initialised, with nothing to run at load or unload: the object is
// made on the first GetHandle and destroyed by DestroySharedStatusLog. (A
// function-local static would do the first, but would be destroyed by the C++
// runtime at exit in an order we do not choose.)
std::atomic<CStatusLogImp*> g_shared{nullptr};
std::mutex g_creation;

}  // namespace

bool IsSharedStatusLog(const CStatusLog* log) noexcept {
  return log != nullptr && log == g_shared.load(std::memory_order_acquire);
}

void DestroySharedStatusLog() noexcept {
  // Unload: no other thread may be inside the library any more.
  delete g_shared.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace kalder::detail

CStatusLog* CStatusLog::GetHandle() {
  using kalder::detail::g_shared;
  if (CStatusLog* log = g_shared.load(std::memory_order_acquire)) return log;
  try {
    // Threads that make their first call at the same moment wait here for the
    // one that makes the object.
    std::lock_guard<std::mutex> guard(kalder::detail::g_creation);
    kalder::detail::CStatusLogImp* log = g_shared.load(std::memory_order_relaxed);
    if (log == nullptr) {
      // Out of memory gives null now and another try on the next call.
      log = new (std::nothrow) kalder::detail::CStatusLogImp();
      g_shared.store(log, std::memory_order_release);
    }
    return log;
  } catch (...) {
    kalder::platform::RethrowIfCancelled();
    return nullptr;
  }
}

void CStatusLog::DelHandle() {}

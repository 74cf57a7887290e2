// The exported members of CStatusLog.
#include <kalder/CStatusLog.h>

#include <new>

#include "log/hooks.h"
#include "log/shared_handle.h"
#include "log/status_log_imp.h"
#include "platform/cancellation.h"

// Hosts are compiled against the declaration: the interface must stay a bare
// virtual table pointer.
static_assert(sizeof(CStatusLog) == sizeof(void*), "CStatusLog must hold no fields");

// Nothing to copy: the interface holds no state.
CStatusLog::CStatusLog() {}

CStatusLog::CStatusLog(const CStatusLog& /*other*/) {}

CStatusLog& CStatusLog::operator=(const CStatusLog& /*other*/) { return *this; }

CStatusLog::~CStatusLog() {}

CStatusLog* CStatusLog::CreateInstance() {
  try {
    return new (std::nothrow) kalder::detail::CStatusLogImp();
  } catch (...) {
    kalder::platform::RethrowIfCancelled();
    return nullptr;
  }
}

void CStatusLog::DeleteInstance(CStatusLog* log) {
  // The shared object belongs to the library; deleting it here would leave
  // GetHandle handing out a dangling pointer and destroy it twice at unload.
  if (log == nullptr || kalder::detail::IsSharedStatusLog(log)) return;
  delete log;
}

void CStatusLog::SetExternLogFn(ExternLogFn textFn, ExternLogDataFn dataFn) {
  kalder::detail::SetHooks(textFn, dataFn);
}

void CStatusLog::ClearExternalLogFn() { kalder::detail::SetHooks(nullptr, nullptr); }

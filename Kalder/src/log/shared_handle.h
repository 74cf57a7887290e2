// The shared status log object, handed out by CStatusLog::GetHandle.
#ifndef KALDER_LOG_SHARED_HANDLE_H
#define KALDER_LOG_SHARED_HANDLE_H

#include <kalder/CStatusLog.h>

namespace kalder::detail {

// True if log is the shared object (which exists).
bool IsSharedStatusLog(const CStatusLog* log) noexcept;

}  // namespace kalder::detail

#endif

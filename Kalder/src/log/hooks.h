// The two process-wide hooks, shared by every status log object.
#ifndef KALDER_LOG_HOOKS_H
#define KALDER_LOG_HOOKS_H

#include <kalder/CStatusLog.h>

namespace kalder::detail {

// Each read is one atomic load: a log call reads each hook once and acts on that
// value throughout, whatever another thread sets meanwhile. The acquire pairs with
// the release in SetHooks, so a hook sees whatever the host prepared before
// installing it.
ExternLogFn TextHook() noexcept;
ExternLogDataFn DataHook() noexcept;
void SetHooks(ExternLogFn textFn, ExternLogDataFn dataFn) noexcept;

}  // namespace kalder::detail

#endif

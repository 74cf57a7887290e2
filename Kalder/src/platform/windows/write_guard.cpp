// Windows raises no signal for a failed write: the guard has nothing to hold.
#include "platform/write_guard.h"

namespace kalder::platform {

WriteGuard::WriteGuard() noexcept = default;
WriteGuard::~WriteGuard() = default;

}  // namespace kalder::platform

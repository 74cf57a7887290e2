#include "frame/module.h"

namespace kalder::detail {

void DestroySharedStatusLog() noexcept {}

}  // namespace kalder::detail

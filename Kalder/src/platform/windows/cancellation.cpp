// Windows ends a thread without unwinding through the library: there is no
// cancellation exception to let through.
#include "platform/cancellation.h"

namespace kalder::platform {

void RethrowIfCancelled() {}

}  // namespace kalder::platform

/*
 * Lets thread cancellation keep unwinding and swallows every other exception.
 */
#include "platform/cancellation.h"

#include <cxxabi.h>

namespace kalder::platform {

void RethrowIfCancelled() {
  try {
    // Outside a handler this calls std::terminate.
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
}

}  // namespace kalder::platform

// Loading runs no code of ours: the only process-wide state, the two hook
// pointers, is constant-initialised, and the shared status log object is made on
// first use. A POSIX shared library gets no per-thread notifications, so there is
// nothing to turn off.
#include "platform/module_events.h"

namespace {

// Runs when the library is unloaded: from dlclose, or at process exit.
__attribute__((destructor)) void OnUnload() { kalder::platform::OnModuleUnload(); }

}  // namespace

// Module entry. Loading runs no code of ours: the only process-wide state, the
// two hook pointers, is constant-initialised, and the shared status log object
// is made on first use. Linux sends no per-thread notifications to a shared
// library, so there is nothing to turn off.
#include "frame/module.h"

namespace {

// Runs when the library is unloaded: from dlclose, or at process exit.
__attribute__((destructor)) void OnUnload() { kalder::detail::DestroySharedStatusLog(); }

}  // namespace

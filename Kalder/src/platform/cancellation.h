// Thread cancellation passing through the library.
#ifndef KALDER_PLATFORM_CANCELLATION_H
#define KALDER_PLATFORM_CANCELLATION_H

namespace kalder::platform {

// Call only inside a catch (...) block. Rethrows the exception being handled if
// it is the unwinding of a cancelled thread (POSIX thread cancellation unwinds
// through a write, a cancellation point, with an exception that must not be
// swallowed); returns for any other exception. On Windows there is no such unwind
// and it always returns.
void RethrowIfCancelled();

}  // namespace kalder::platform

#endif

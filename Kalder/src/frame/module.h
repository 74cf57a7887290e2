// What the library does when it is unloaded.
#ifndef KALDER_FRAME_MODULE_H
#define KALDER_FRAME_MODULE_H

namespace kalder::detail {

// Destroys the shared status log object if it was ever made. Called once, when
// the library is unloaded. Defined by the status log.
void DestroySharedStatusLog() noexcept;

}  // namespace kalder::detail

#endif

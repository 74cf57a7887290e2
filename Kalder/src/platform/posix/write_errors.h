// For the POSIX writers of the platform layer: reporting a failed write() to the
// write guard that surrounds it.
#ifndef KALDER_PLATFORM_POSIX_WRITE_ERRORS_H
#define KALDER_PLATFORM_POSIX_WRITE_ERRORS_H

namespace kalder::platform::posix {

// errno of a failed write(): EPIPE and EFBIG are the ones that raise a signal,
// which the outermost guard of this thread then takes back. Outside any guard it
// does nothing.
void NoteWriteError(int error) noexcept;

}  // namespace kalder::platform::posix

#endif

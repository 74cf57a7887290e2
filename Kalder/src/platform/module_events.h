// What the platform's module entry reports to the library frame.
#ifndef KALDER_PLATFORM_MODULE_EVENTS_H
#define KALDER_PLATFORM_MODULE_EVENTS_H

namespace kalder::platform {

// Defined by the library frame; called once by the platform's unload notification
// when the library is unloaded while the process goes on (FreeLibrary, dlclose),
// and on POSIX systems also at process exit. On Windows it is not called at
// process exit, where other threads have been stopped wherever they were, maybe
// holding a lock: there nothing is freed.
void OnModuleUnload() noexcept;

}  // namespace kalder::platform

#endif

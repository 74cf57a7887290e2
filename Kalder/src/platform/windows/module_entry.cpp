// The DLL's entry point. Loading runs no code of ours beyond asking the loader to
// stop the per-thread notifications, which the library has no use for: the only
// process-wide state, the two hook pointers, is constant-initialised, and the
// shared status log object is made on first use.
#include <windows.h>

#include "platform/module_events.h"

// The C++ runtime is linked into the DLL, and with it libstdc++'s emergency
// exception-object pool (some 73 KB from the heap, made when the DLL loads). The
// runtime frees it only here, on request (the hook valgrind calls at exit): without
// the call every LoadLibrary/FreeLibrary cycle of a host would leak one pool.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(module);
      break;
    case DLL_PROCESS_DETACH:
      // reserved is null when FreeLibrary unloads the DLL and the process goes on:
      // the shared object is destroyed then. At process exit (non-null) the other
      // threads were stopped wherever they were, perhaps inside the object's lock:
      // nothing is freed and no lock is taken, and the system reclaims it all.
      if (reserved == nullptr) {
        kalder::platform::OnModuleUnload();
        __gnu_cxx::__freeres();
      }
      break;
    default:
      break;
  }
  return TRUE;
}

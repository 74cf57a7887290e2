// The address of a symbol the shared library exports, as the dynamic loader
// resolves it for a host (dlsym on POSIX systems, GetProcAddress on Windows).
#ifndef KALDER_TESTS_SUPPORT_LIBRARY_SYMBOL_H
#define KALDER_TESTS_SUPPORT_LIBRARY_SYMBOL_H

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kalder_test {

inline const void* LibrarySymbol(const char* mangled) {
#ifdef _WIN32
  const HMODULE library = GetModuleHandleA("Kalder.dll");
  return library == nullptr ? nullptr
                            : reinterpret_cast<const void*>(GetProcAddress(library, mangled));
#else
  return dlsym(RTLD_DEFAULT, mangled);
#endif
}

}  // namespace kalder_test

#endif

# What both mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR and
# KALDER_MINGW_TRIPLE first.
# The -posix compilers are the ones with the C++11 thread model (std::thread and
# std::mutex, which the tests use). Their runtime (libgcc, libstdc++, winpthread)
# is linked statically, so Kalder.dll and the test programs import system DLLs only
# and run from any directory.
set(CMAKE_SYSTEM_NAME Windows)
# Windows 8 (6.2): the precise system clock (GetSystemTimePreciseAsFileTime) is
# there from then on. The headers declare nothing newer, and the linker writes the
# same version into every image as the oldest system that may load it.
set(KALDER_WINDOWS_VERSION 0x0602)
set(KALDER_WINDOWS_SUBSYSTEM_VERSION 6.2)

set(CMAKE_C_COMPILER ${KALDER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALDER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KALDER_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KALDER_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# BOTH: packages of the target installed anywhere (a test prefix, say) are found
# too, not only under the toolchain root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

string(APPEND CMAKE_C_FLAGS_INIT " -D_WIN32_WINNT=${KALDER_WINDOWS_VERSION} -DWINVER=${KALDER_WINDOWS_VERSION}")
string(APPEND CMAKE_CXX_FLAGS_INIT " -D_WIN32_WINNT=${KALDER_WINDOWS_VERSION} -DWINVER=${KALDER_WINDOWS_VERSION}")
string(APPEND CMAKE_RC_FLAGS_INIT " -D_WIN32_WINNT=${KALDER_WINDOWS_VERSION}")
set(kalder_pe_versions
  "-Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,2 -Wl,--major-os-version,6 -Wl,--minor-os-version,2")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${kalder_pe_versions}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static ${kalder_pe_versions}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static ${kalder_pe_versions}")

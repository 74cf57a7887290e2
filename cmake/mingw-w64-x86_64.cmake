# Cross-building Kalder.dll for 64-bit Windows with Debian's mingw-w64 compilers.
# The -posix compilers are the ones with the C++11 thread model (std::thread and
# std::mutex, which the tests use). Their runtime (libgcc, libstdc++, winpthread)
# is linked statically, so Kalder.dll and the test programs import system DLLs only
# and run from any directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALDER_MINGW_TRIPLE x86_64-w64-mingw32)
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

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

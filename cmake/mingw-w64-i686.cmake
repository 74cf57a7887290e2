# Cross-building Kalder.dll for 32-bit x86 Windows with Debian's mingw-w64
# compilers. Arithmetic in SSE2 registers, as on x86_64: the x87 unit's 80-bit
# intermediates would round the unit conversions differently from every other
# build (up to thousands of ulp near zero). SSE2 is in every processor Windows 8
# runs on. GCC realigns the stack where SSE code needs it, as the Windows ABI
# promises only 4-byte alignment to a function a host calls.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KALDER_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

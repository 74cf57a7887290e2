#include <kalder/Kalder.h>

// A trace entry point that hosts may call freely; release builds of the library
// trace nothing, so it reads no argument and has no effect.
extern "C" void _dbg_trace(const char* /*format*/, ...) {}

// CENTime's two constants as data of the DLL. The class is dllimport for a host,
// and GCC imports its static constexpr members too: a host that takes one by
// reference (std::max, a const double& parameter) links against __imp_ symbols
// of the DLL. Taking their addresses here makes the compiler emit them; the
// export table lists them. Elsewhere a host has its own inline copy.
#include <kalder/CENTime.h>

namespace {

[[maybe_unused]] __attribute__((used)) const double* const kExportedConstants[] = {
    &CENTime::SECONDS_PER_WEEK, &CENTime::GPS_EPOCH_UNIX};

}  // namespace

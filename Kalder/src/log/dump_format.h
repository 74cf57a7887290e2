// Messages for serial traffic: a block of bytes tagged with its port, written
// by the one writer the host's tools build from too (common/dump_format.h).
#ifndef KALDER_LOG_DUMP_FORMAT_H
#define KALDER_LOG_DUMP_FORMAT_H

#include "common/dump_format.h"

namespace kalder::detail {

using common::HexDump;
using common::PortTag;
using common::WriteHexDump;
using common::WriteTextDump;

}  // namespace kalder::detail

#endif

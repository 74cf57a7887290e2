#include "io/live.h"

#include <cstring>

#include "io/net_address.h"
#include "system/serial_port.h"
#include "system/stream.h"

namespace kalder_tool {

bool SourceIsLive(const char* path, LiveChoice choice) {
  if (choice != LiveChoice::Guess) return choice == LiveChoice::Live;
  if (path == nullptr || std::strcmp(path, "-") == 0) return false;
  if (IsNetAddress(path) || NamesSerialPort(path)) return true;
  const PathKind kind = LookAtPath(path).kind;
  return kind == PathKind::Device || kind == PathKind::Fifo;
}

bool SourceOpensAgain(const char* path) {
  if (path == nullptr || std::strcmp(path, "-") == 0) return false;
  if (IsNetAddress(path)) return ParseNetSource(path).tcp;
  if (NamesSerialPort(path)) return true;
  const PathKind kind = LookAtPath(path).kind;
  return kind == PathKind::Device || kind == PathKind::Fifo;
}

}  // namespace kalder_tool

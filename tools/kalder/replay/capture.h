// The bytes kalder replay plays, read block by block however large the capture:
// a raw NMEA file, standard input, the built-in sample, or a Kalder log (known by
// its first block, replay/kalder_log_reader.h) turned back into the bytes it
// recorded.
#ifndef KALDER_TOOL_REPLAY_CAPTURE_H
#define KALDER_TOOL_REPLAY_CAPTURE_H

#include <cstddef>
#include <memory>
#include <string>

namespace kalder_tool {

class CaptureInput {
public:
  virtual ~CaptureInput() = default;
  // Appends the next bytes (some, or none at the end) to out; false at the end.
  // Throws RuntimeError on a read error.
  virtual bool Read(std::string& out) = 0;
  // Back to the first byte, for the next play. Standard input is played again
  // from a copy of its bytes, which it keeps only when told so at the opening.
  virtual void Rewind() = 0;
  // "capture.log (Kalder log)", "standard input", ...
  virtual const std::string& Name() const = 0;
};

// path: nullptr for the built-in sample, "-" for standard input. port (1, 2;
// 0 for both) picks a Kalder log's blocks; UsageError when given for a capture
// that is no log. again: the capture will be played more than once.
std::unique_ptr<CaptureInput> OpenCapture(const char* path, int port, bool again);

}  // namespace kalder_tool

#endif

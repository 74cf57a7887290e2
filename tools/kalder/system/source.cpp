// The part of kalder monitor's sources that is the same on every system: the
// built-in sample capture.
#include "system/source.h"

#include <cstring>

#include "data/sample.h"
#include "system/stop.h"

namespace kalder_tool {
namespace {

// The built-in capture, handed out one line at a time, as a host reading a
// receiver gets it sentence by sentence.
class SampleSource final : public ByteSource {
public:
  ReadResult Read(unsigned char* buffer, std::size_t capacity, int) override {
    if (StopSignals::Received() != 0) return {ReadStatus::Stopped, 0};
    const unsigned char* data = SampleData();
    const std::size_t size = SampleSize();
    if (m_offset >= size) return {ReadStatus::End, 0};
    std::size_t n = 0;
    while (n < capacity && m_offset + n < size) {
      if (data[m_offset + n++] == '\n') break;
    }
    std::memcpy(buffer, data + m_offset, n);
    m_offset += n;
    return {ReadStatus::Data, n};
  }
  std::string Describe() const override { return "built-in sample capture"; }
  bool Live() const override { return false; }

private:
  std::size_t m_offset = 0;
};

}  // namespace

std::unique_ptr<ByteSource> OpenSampleSource() { return std::make_unique<SampleSource>(); }

}  // namespace kalder_tool

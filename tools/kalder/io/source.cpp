#include "io/source.h"

#include <cstring>
#include <vector>

#include "cli/cli.h"
#include "data/sample.h"
#include "io/net_address.h"
#include "system/serial_port.h"
#include "system/stream.h"

namespace kalder_tool {
namespace {

// Reads of 64 KiB: a capture in few system calls; a serial port returns what it has.
constexpr std::size_t kReadSize = 64 * 1024;

// The built-in capture, handed out one line a turn of the loop, as a host
// reading a receiver gets it sentence by sentence.
class SampleSource final : public Source {
public:
  void Start(EventLoop& loop, Handlers handlers) override {
    m_loop = &loop;
    m_handlers = std::move(handlers);
    if (m_handlers.opened) m_handlers.opened();
    Schedule();
  }
  void Pause(bool paused) override {
    m_paused = paused;
    Schedule();
  }
  std::string Describe() const override { return "built-in sample capture"; }

private:
  void Schedule() {
    if (m_paused || m_pending != 0 || m_loop == nullptr) return;
    m_pending = m_loop->Post([this] {
      m_pending = 0;
      Next();
    });
  }
  void Next() {
    const unsigned char* data = SampleData();
    const std::size_t size = SampleSize();
    if (m_offset >= size) {
      m_handlers.end("end of input");
      return;
    }
    std::size_t n = 0;
    while (m_offset + n < size) {
      if (data[m_offset + n++] == '\n') break;
    }
    const std::size_t at = m_offset;
    m_offset += n;
    m_handlers.data(data + at, n);
    Schedule();
  }

  EventLoop* m_loop = nullptr;
  Handlers m_handlers;
  std::size_t m_offset = 0;
  bool m_paused = false;
  EventLoop::Id m_pending = 0;
};

// A stream of the system read as it becomes readable: a file, a FIFO, standard
// input, a serial port, another character device.
class StreamSource final : public Source {
public:
  // endWords: how its end reads in the summary. path (and baud): where it is
  // opened again, or empty.
  StreamSource(std::unique_ptr<Stream> stream, std::string name, const char* endWords, std::string path = {},
               long baud = 0)
      : m_stream(std::move(stream)),
        m_name(std::move(name)),
        m_endWords(endWords),
        m_path(std::move(path)),
        m_baud(baud),
        m_buffer(kReadSize) {}
  ~StreamSource() override {
    if (m_channel != 0) m_loop->Unwatch(m_channel);
  }

  void Start(EventLoop& loop, Handlers handlers) override {
    m_loop = &loop;
    m_handlers = std::move(handlers);
    if (m_handlers.opened) m_handlers.opened();
    m_channel = loop.Watch(m_stream->ForReading(), true, false, [this](const Ready&) { OnReadable(); });
  }
  void Pause(bool paused) override {
    if (m_channel != 0) m_loop->Want(m_channel, !paused, false);
  }
  std::string Describe() const override { return m_name; }
  Opener Reopener() const override {
    if (m_path.empty()) return {};
    return [path = m_path, baud = m_baud] { return OpenSource(path.c_str(), baud); };
  }

private:
  void OnReadable() {
    const IoResult r = m_stream->Read(m_buffer.data(), m_buffer.size());
    if (r.status == Io::Done) {
      m_handlers.data(m_buffer.data(), r.bytes);
      return;
    }
    if (r.status == Io::WouldBlock) return;
    m_loop->Unwatch(m_channel);
    m_channel = 0;
    if (r.status == Io::End) {
      m_handlers.end(m_endWords);
    } else {
      m_handlers.failed(m_name + ": " + r.error, false);
    }
  }

  std::unique_ptr<Stream> m_stream;
  std::string m_name;
  const char* m_endWords;
  std::string m_path;
  long m_baud;
  std::vector<unsigned char> m_buffer;
  EventLoop* m_loop = nullptr;
  Handlers m_handlers;
  EventLoop::Id m_channel = 0;
};

std::string AtBaud(const std::string& path, long baud) { return path + " at " + std::to_string(baud) + " baud"; }

}  // namespace

std::unique_ptr<Source> OpenSource(const char* path, long baud) {
  constexpr const char* kEndOfInput = "end of input";
  if (path == nullptr) return std::make_unique<SampleSource>();
  if (IsNetAddress(path)) return OpenNetSource(path);
  if (std::strcmp(path, "-") == 0) {
    return std::make_unique<StreamSource>(OpenStandardInput(), "standard input", kEndOfInput);
  }
  const std::string name = path;
  const PathKind kind = LookAtPath(name).kind;
  if (NamesSerialPort(name) || kind == PathKind::Device) {
    // A terminal device is a serial port; another character device (/dev/zero)
    // is read as it is.
    if (auto port = SerialPort::Open(name, baud, SerialPort::Use::Read)) {
      return std::make_unique<StreamSource>(std::move(port), AtBaud(name, baud), "the device hung up", name, baud);
    }
    return std::make_unique<StreamSource>(OpenForReading(name), name, kEndOfInput, name, baud);
  }
  if (kind == PathKind::Fifo) {
    return std::make_unique<StreamSource>(OpenForReading(name), name, "the FIFO's writer closed it", name, baud);
  }
  return std::make_unique<StreamSource>(OpenForReading(name), name, kEndOfInput);
}

}  // namespace kalder_tool

#include "replay/capture.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "cli/cli.h"
#include "data/sample.h"
#include "replay/kalder_log_reader.h"
#include "system/source.h"

namespace kalder_tool {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// The raw bytes: a file, standard input or the sample.
class RawInput {
public:
  RawInput(const char* path, bool again) : m_again(again) {
    if (path == nullptr) {
      m_name = "built-in sample capture";
    } else if (std::strcmp(path, "-") == 0) {
      m_name = "standard input";
      m_file = stdin;
      // Read as monitor reads it: what has come, waiting in poll with the stop
      // signals, so that a slow writer never holds a stop (fread would wait
      // for a whole block, and take a signal for an error).
      m_stdin = OpenSource("-", 0);
    } else {
      m_name = path;
      m_file = std::fopen(path, "rb");
      m_owned = true;
      if (m_file == nullptr) throw RuntimeError(m_name + ": " + std::strerror(errno));
    }
  }
  ~RawInput() {
    if (m_owned && m_file != nullptr) std::fclose(m_file);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

  bool Read(std::string& out) {
    if (m_file == nullptr || m_fromCopy) {
      // The sample, or standard input played again: from memory.
      const char* data = m_file == nullptr ? reinterpret_cast<const char*>(SampleData()) : m_copy.data();
      const std::size_t size = m_file == nullptr ? SampleSize() : m_copy.size();
      const std::size_t n = std::min(kBlock, size - m_at);
      out.append(data + m_at, n);
      m_at += n;
      return n > 0;
    }
    const std::size_t before = out.size();
    out.resize(before + kBlock);
    std::size_t n = 0;
    if (m_stdin != nullptr) {
      // A stop signal ends the input here; the player then sees the stop.
      const ReadResult r = m_stdin->Read(reinterpret_cast<unsigned char*>(&out[before]), kBlock, -1);
      n = r.status == ReadStatus::Data ? r.length : 0;
    } else {
      n = std::fread(&out[before], 1, kBlock, m_file);
    }
    out.resize(before + n);
    if (n == 0 && m_stdin == nullptr && std::ferror(m_file)) throw RuntimeError(m_name + ": " + std::strerror(errno));
    if (m_again && !m_owned) m_copy.append(out, before, n);
    return n > 0;
  }

  void Rewind() {
    m_at = 0;
    if (m_file == nullptr) return;
    if (!m_owned) {
      m_fromCopy = true;
      return;
    }
    std::clearerr(m_file);
    if (std::fseek(m_file, 0, SEEK_SET) != 0) throw RuntimeError(m_name + ": cannot be played again: " + std::strerror(errno));
  }

  const std::string& Name() const { return m_name; }

private:
  std::string m_name;
  std::FILE* m_file = nullptr;
  std::unique_ptr<ByteSource> m_stdin;  // standard input, read through the system's source
  bool m_owned = false;
  bool m_again;
  bool m_fromCopy = false;
  std::string m_copy;    // standard input's bytes, when it is played again
  std::size_t m_at = 0;  // in the sample or the copy
};

class PlainCapture : public CaptureInput {
public:
  PlainCapture(std::unique_ptr<RawInput> raw, std::string head) : m_raw(std::move(raw)), m_head(std::move(head)) {}
  bool Read(std::string& out) override {
    if (!m_head.empty()) {
      out += m_head;
      m_head.clear();
      return true;
    }
    return m_raw->Read(out);
  }
  void Rewind() override { m_raw->Rewind(); }
  const std::string& Name() const override { return m_raw->Name(); }

private:
  std::unique_ptr<RawInput> m_raw;
  std::string m_head;  // the first block, read to tell a log from a capture
};

class LogCapture : public CaptureInput {
public:
  LogCapture(std::unique_ptr<RawInput> raw, std::string head, int port)
      : m_raw(std::move(raw)), m_head(std::move(head)), m_port(port), m_decoder(port) {
    m_name = m_raw->Name() + " (Kalder log";
    if (port != 0) m_name += ", <COM" + std::to_string(port) + ">";
    m_name += ")";
  }
  bool Read(std::string& out) override {
    for (;;) {
      const std::size_t before = out.size();
      if (!m_head.empty()) {
        m_decoder.Feed(m_head.data(), m_head.size(), out);
        m_head.clear();
      } else {
        m_text.clear();
        if (!m_raw->Read(m_text)) {
          if (m_ended) return false;
          m_ended = true;
          m_decoder.Finish(out);
          Report();
          return out.size() > before;
        }
        m_decoder.Feed(m_text.data(), m_text.size(), out);
      }
      if (out.size() > before) return true;
    }
  }
  void Rewind() override {
    m_raw->Rewind();
    m_decoder = KalderLogDecoder(m_port);
    m_ended = false;
  }
  const std::string& Name() const override { return m_name; }

private:
  void Report() {
    // Once, at the end of the first play.
    if (m_reported) return;
    m_reported = true;
    const std::size_t bad = m_decoder.BadHex();
    if (bad != 0) {
      std::fprintf(stderr, "kalder replay: %zu hexadecimal block%s cut short in the log\n", bad, bad == 1 ? "" : "s");
    }
  }

  std::unique_ptr<RawInput> m_raw;
  std::string m_head;
  int m_port;
  KalderLogDecoder m_decoder;
  std::string m_text;
  std::string m_name;
  bool m_ended = false;
  bool m_reported = false;
};

}  // namespace

std::unique_ptr<CaptureInput> OpenCapture(const char* path, int port, bool again) {
  auto raw = std::make_unique<RawInput>(path, again);
  std::string head;
  while (head.size() < kBlock && raw->Read(head)) {
  }
  if (LooksLikeKalderLog(head)) return std::make_unique<LogCapture>(std::move(raw), std::move(head), port);
  if (port != 0) throw UsageError("--port: " + raw->Name() + " is not a Kalder log");
  return std::make_unique<PlainCapture>(std::move(raw), std::move(head));
}

}  // namespace kalder_tool

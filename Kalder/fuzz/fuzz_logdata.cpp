// Arbitrary bytes, lengths and flags into CStatusLog::LogData: through the data
// hook, through the text hook, and into a log file.
//
// Checks, besides the sanitizers: the data hook receives the arguments
// unchanged and its result is returned; otherwise the dump is split into
// messages of at most 2999 characters, each tagged with the port and ended by a
// newline, whose payloads joined give back exactly the bytes (hex form), or the
// bytes as text when they hold no zero byte (text form). A length of zero or
// less, or null data, is a dump of no bytes.
#include <kalder/CStatusLog.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz_log_support.h"

namespace {

struct Call {
  CStatusLog* log = nullptr;
  bool port1 = true;
  const unsigned char* data = nullptr;
  int length = 0;
  bool hex = true;
  bool dataResult = true;
  int dataCalls = 0;
  std::vector<std::string> messages;
};
Call g_call;

bool DataHook(CStatusLog* log, bool port1, const unsigned char* data, int length, bool hex) {
  ++g_call.dataCalls;
  KALDER_FUZZ_CHECK(log == g_call.log);
  KALDER_FUZZ_CHECK(port1 == g_call.port1);
  KALDER_FUZZ_CHECK(data == g_call.data);
  KALDER_FUZZ_CHECK(length == g_call.length);
  KALDER_FUZZ_CHECK(hex == g_call.hex);
  return g_call.dataResult;
}

bool TextHook(CStatusLog* log, const char* message) {
  KALDER_FUZZ_CHECK(log == g_call.log);
  KALDER_FUZZ_CHECK(message != nullptr);
  g_call.messages.emplace_back(message);
  return false;  // LogData returns true whatever Log returned
}

// memchr wants a valid pointer even for no bytes.
const void* NonNull(const unsigned char* data) {
  static const unsigned char kNone = 0;
  return data == nullptr ? &kNone : data;
}

std::string HexOf(const unsigned char* data, std::size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
    out += ' ';
  }
  return out;
}

// Checks the messages of one dump against the bytes it was made from.
void CheckDump(const std::vector<std::string>& messages, const unsigned char* data,
               std::size_t n, bool port1, bool hex) {
  const std::string tag = std::string(port1 ? "<COM1>" : "<COM2>") + (hex ? "" : "<ASCII>");
  const std::size_t perMessage = hex ? 997 : 2985;
  KALDER_FUZZ_CHECK(!messages.empty());
  std::string joined;
  for (const std::string& m : messages) {
    KALDER_FUZZ_CHECK(m.size() <= 2999);
    KALDER_FUZZ_CHECK(m.compare(0, tag.size(), tag) == 0);
    KALDER_FUZZ_CHECK(m.size() > tag.size() && m.back() == '\n');
    joined.append(m, tag.size(), m.size() - tag.size() - 1);
  }
  if (hex) {
    KALDER_FUZZ_CHECK(joined == HexOf(data, n));
    KALDER_FUZZ_CHECK(messages.size() == (n == 0 ? 1 : (n + perMessage - 1) / perMessage));
  } else if (std::memchr(NonNull(data), 0, n) == nullptr) {
    KALDER_FUZZ_CHECK(joined == std::string(static_cast<const char*>(NonNull(data)), n));
    KALDER_FUZZ_CHECK(messages.size() == (n == 0 ? 1 : (n + perMessage - 1) / perMessage));
  } else {
    KALDER_FUZZ_CHECK(joined.size() < n);
  }
}

// Splits a log file into its messages: each line is a prefix followed by a
// message that ends with its only newline.
std::vector<std::string> MessagesOfFile(const std::string& file) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t prefix = kalder_fuzz::PrefixLength(file, at);
    KALDER_FUZZ_CHECK(prefix > 0);
    const std::size_t end = file.find('\n', at + prefix);
    KALDER_FUZZ_CHECK(end != std::string::npos);
    out.push_back(file.substr(at + prefix, end + 1 - (at + prefix)));
    at = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  FuzzedDataProvider in(input, size);
  const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
  const std::uint8_t lengthMode = in.ConsumeIntegral<std::uint8_t>();
  const int declared = in.ConsumeIntegral<int>();
  // The bytes in a buffer of exactly their size, so that any read past the
  // given length is a sanitizer report.
  const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[rest.size() + (rest.empty() ? 1 : 0)]);
  if (!rest.empty()) std::memcpy(bytes.get(), rest.data(), rest.size());
  const int available = static_cast<int>(rest.size());

  const unsigned char* data = bytes.get();
  int length = available;
  switch (lengthMode % 5) {
    case 0: break;  // the whole buffer
    case 1: length = declared < 0 ? declared : -1 - declared; break;  // negative
    case 2: length = 0; break;
    case 3: data = nullptr; length = available > 0 ? available : 1; break;  // null data
    default: length = available > 0 ? (declared & 0x7fffffff) % (available + 1) : 0; break;
  }

  const bool port1 = (flags & 1) != 0;
  const bool hex = (flags & 2) != 0;
  const bool textHook = (flags & 4) != 0;
  const bool dataHook = (flags & 8) != 0;
  const bool enabled = (flags & 16) != 0;
  const bool shared = (flags & 32) != 0;

  CStatusLog* log = shared ? CStatusLog::GetHandle() : CStatusLog::CreateInstance();
  KALDER_FUZZ_CHECK(log != nullptr);
  const std::string& dir = kalder_fuzz::ScratchDir();
  const char* name = shared ? "shared-data.log" : "private-data.log";
  log->SetLogFile(name, dir.c_str(), false);
  log->Enable(enabled);

  g_call = Call();
  g_call.log = log;
  g_call.port1 = port1;
  g_call.data = data;
  g_call.length = length;
  g_call.hex = hex;
  g_call.dataResult = (flags & 64) != 0;
  CStatusLog::SetExternLogFn(textHook ? TextHook : nullptr, dataHook ? DataHook : nullptr);
  const bool result = log->LogData(port1, data, length, hex);
  CStatusLog::ClearExternalLogFn();

  const std::size_t n = data == nullptr || length <= 0 ? 0 : static_cast<std::size_t>(length);
  const std::string file = kalder_fuzz::ReadFile(dir + "/" + name);
  if (dataHook) {
    KALDER_FUZZ_CHECK(g_call.dataCalls == 1);
    KALDER_FUZZ_CHECK(result == g_call.dataResult);
    KALDER_FUZZ_CHECK(g_call.messages.empty());
    KALDER_FUZZ_CHECK(file.empty());
  } else if (textHook) {
    KALDER_FUZZ_CHECK(result);
    KALDER_FUZZ_CHECK(file.empty());
    CheckDump(g_call.messages, data, n, port1, hex);
  } else if (enabled) {
    KALDER_FUZZ_CHECK(result);
    const bool plain = hex || (std::memchr(NonNull(data), '\n', n) == nullptr &&
                               std::memchr(NonNull(data), 0, n) == nullptr);
    if (plain) {
      CheckDump(MessagesOfFile(file), data, n, port1, hex);
    } else {
      KALDER_FUZZ_CHECK(kalder_fuzz::PrefixLength(file, 0) > 0);
    }
  } else {
    KALDER_FUZZ_CHECK(result);
    KALDER_FUZZ_CHECK(file.empty());
  }
  if (!shared) CStatusLog::DeleteInstance(log);
  return 0;
}

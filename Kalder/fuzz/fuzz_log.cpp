// Arbitrary message bytes through CStatusLog::Log("%s", ...) and through a fixed
// set of formats whose arguments come from the input (the formats themselves are
// the host's, so they are not fuzzed: a format with more conversions than
// arguments is the caller's fault).
//
// For every call the expected message is formatted here with snprintf under the
// same rule as the log's (3000 characters or more, or a failed format, give the
// empty message) and then checked where it went: the text hook receives exactly
// it (and it stays unchanged while the hook logs again through the same object),
// or the log file holds exactly one line, a well-formed prefix and that message,
// or, disabled without a hook, nothing at all.
#include <kalder/CStatusLog.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "fuzz_log_support.h"

namespace {

using kalder_fuzz::TakeDouble;
using kalder_fuzz::TakeInt;

struct HookState {
  CStatusLog* log = nullptr;
  std::string expected;
  bool reenter = false;
  bool result = true;
  int depth = 0;
  int calls = 0;
};
HookState g_hook;

const char kInner[] = "inner message from the hook";

bool TextHook(CStatusLog* log, const char* message) {
  ++g_hook.calls;
  KALDER_FUZZ_CHECK(log == g_hook.log);
  KALDER_FUZZ_CHECK(message != nullptr);
  if (g_hook.depth > 0) {
    KALDER_FUZZ_CHECK(std::string(message) == kInner);
    return true;
  }
  // The hook sees a C string: a zero byte that %c put into the message ends it.
  const std::string expected = g_hook.expected.c_str();
  KALDER_FUZZ_CHECK(message == expected);
  if (g_hook.reenter) {
    ++g_hook.depth;
    const bool inner = log->Log("%s", kInner);
    --g_hook.depth;
    KALDER_FUZZ_CHECK(inner);
    // The message this call received must not change under it.
    KALDER_FUZZ_CHECK(message == expected);
  }
  return g_hook.result;
}

// The message the log must produce for this format and these arguments.
// Set by Expected: the message was too long to keep (the hook gets it empty, the
// file an empty message that still ends its line).
bool g_tooLong = false;

std::string Expected(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Expected(const char* format, ...) {
  g_tooLong = false;
  if (format == nullptr) return std::string();
  std::vector<char> buffer(3000);
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  std::string out;
  if (n > 0 && n < 3000) {
    out.assign(buffer.data(), static_cast<std::size_t>(n));
  } else if (n >= 3000) {
    g_tooLong = true;
    // Too long to keep: the message is empty, but the line still ends where the
    // whole text did (the formats here stay far below the 1 MiB the library
    // formats again to see it).
    std::vector<char> whole(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(whole.data(), whole.size(), format, again);
    if (whole[static_cast<std::size_t>(n) - 1] == '\n') out = "\n";
  }
  va_end(again);
  return out;
}

// Formats the host might use; each row is called with arguments of its types.
// The arguments are evaluated twice: take them from the input beforehand.
#define KALDER_FUZZ_LOG(...) \
  do { \
    expected = Expected(__VA_ARGS__); \
    g_hook.expected = g_tooLong ? std::string() : expected; \
    result = log->Log(__VA_ARGS__); \
  } while (0)

bool LogOne(CStatusLog* log, FuzzedDataProvider& in, std::string& expected) {
  bool result = false;
  const int row = in.ConsumeIntegralInRange<int>(0, 13);
  const std::string a = in.ConsumeRandomLengthString(4000);
  switch (row) {
    case 0: KALDER_FUZZ_LOG("%s", a.c_str()); break;
    case 1: KALDER_FUZZ_LOG("%s\n", a.c_str()); break;
    case 2: {
      const std::string b = in.ConsumeRandomLengthString(4000);
      KALDER_FUZZ_LOG("<%s|%s>\n", a.c_str(), b.c_str());
      break;
    }
    case 3: {
      const int i = TakeInt(in);
      const unsigned u = in.ConsumeIntegral<unsigned>();
      KALDER_FUZZ_LOG("%d %i %u %x %X %o\n", i, i, u, u, u, u);
      break;
    }
    case 4: {
      const long l = in.ConsumeIntegral<long>();
      const long long ll = in.ConsumeIntegral<long long>();
      const std::size_t z = in.ConsumeIntegral<std::size_t>();
      const int c = TakeInt(in);
      KALDER_FUZZ_LOG("%ld %lld %zu %hhd %hd\n", l, ll, z, static_cast<signed char>(c),
                      static_cast<short>(c));
      break;
    }
    case 5: {
      const double x = TakeDouble(in), y = TakeDouble(in);
      KALDER_FUZZ_LOG("%f %e %g %a %E %G\n", x, x, x, y, y, y);
      break;
    }
    case 6: {
      // Precision and width bounded: the C library needs memory in proportion.
      const int prec = in.ConsumeIntegralInRange<int>(-5, 3100);
      const int width = in.ConsumeIntegralInRange<int>(-3100, 3100);
      const double x = TakeDouble(in);
      KALDER_FUZZ_LOG("%.*f|%*.*e\n", prec, x, width, prec, x);
      break;
    }
    case 7: {
      const int c1 = TakeInt(in), c2 = TakeInt(in), c3 = TakeInt(in);
      KALDER_FUZZ_LOG("%c%c%c", c1, c2, c3);
      break;
    }
    case 8: {
      const int width = in.ConsumeIntegralInRange<int>(-3100, 3100);
      const int prec = in.ConsumeIntegralInRange<int>(-5, 4000);
      KALDER_FUZZ_LOG("%-*s|%.*s\n", width, a.c_str(), prec, a.c_str());
      break;
    }
    case 9: KALDER_FUZZ_LOG("%%%s%%\n", a.c_str()); break;
    case 10: {
      const void* p = reinterpret_cast<const void*>(in.ConsumeIntegral<std::uintptr_t>());
      const int i = TakeInt(in);
      const double x = TakeDouble(in);
      KALDER_FUZZ_LOG("%p %5.3s %-10d %+.2f\n", p, a.c_str(), i, x);
      break;
    }
    case 11: {
      // A format that produces nothing.
      const char* volatile empty = "";
      KALDER_FUZZ_LOG(empty, 0);
      break;
    }
    case 12: {
      // A null format logs the empty message.
      const char* volatile none = nullptr;
      KALDER_FUZZ_LOG(none, 0);
      break;
    }
    default: {
      // Long runs near the 3000-character limit.
      const int width = in.ConsumeIntegralInRange<int>(2990, 3010);
      KALDER_FUZZ_LOG("%*s", width, a.c_str());
      break;
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = kalder_fuzz::ScratchDir();
  for (int step = 0; step < 4 && in.remaining_bytes() > 0; ++step) {
    const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
    const bool shared = (flags & 1) != 0;
    const int hookMode = (flags >> 1) & 3;  // 0 none, 1 hook, 2 hook that logs again
    const bool enabled = (flags & 16) != 0;
    g_hook.result = (flags & 32) != 0;
    g_hook.reenter = hookMode == 2;
    g_hook.calls = 0;

    CStatusLog* log = shared ? CStatusLog::GetHandle() : CStatusLog::CreateInstance();
    KALDER_FUZZ_CHECK(log != nullptr);
    g_hook.log = log;
    const char* name = shared ? "shared.log" : "private.log";
    log->SetLogFile(name, dir.c_str(), false);  // empties the file, enables
    log->Enable(enabled);
    if (hookMode != 0) {
      CStatusLog::SetExternLogFn(TextHook, nullptr);
    } else {
      CStatusLog::ClearExternalLogFn();
    }

    std::string expected;
    const bool result = LogOne(log, in, expected);
    CStatusLog::ClearExternalLogFn();

    const std::string file = kalder_fuzz::ReadFile(dir + "/" + name);
    if (hookMode != 0) {
      KALDER_FUZZ_CHECK(result == g_hook.result);
      KALDER_FUZZ_CHECK(g_hook.calls == (g_hook.reenter ? 2 : 1));
      KALDER_FUZZ_CHECK(file.empty());
    } else if (enabled) {
      KALDER_FUZZ_CHECK(result);
      const std::size_t prefix = kalder_fuzz::PrefixLength(file, 0);
      KALDER_FUZZ_CHECK(prefix > 0);
      // A zero byte inside the message (from %c) ends it, as it does for the hook.
      KALDER_FUZZ_CHECK(file.compare(prefix, std::string::npos, expected.c_str()) == 0);
    } else {
      KALDER_FUZZ_CHECK(result);
      KALDER_FUZZ_CHECK(file.empty());
    }
    if (!shared) CStatusLog::DeleteInstance(log);
  }
  return 0;
}

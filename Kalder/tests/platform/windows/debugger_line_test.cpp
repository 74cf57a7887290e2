// The debugger line on Windows, as a debugger receives it: converted from the ANSI
// code page, cut at 2999 units where it does not fit the 3000-unit buffer (a final
// newline kept as the last of them), always terminated, each line exactly once.
#include "platform/debug_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/debug_output_capture.h"

namespace {

using kalder::platform::kDebuggerLineUnits;
using kalder::platform::WriteDebuggerLine;

struct LineCase {
  const char* name;
  std::string line;
  std::string received;
};

TEST(DebuggerLine, ConvertedCutAndTerminated) {
  const std::string fits(kDebuggerLineUnits, 'a');
  const LineCase cases[] = {
      {"empty", "", ""},
      {"usual", "20261225 10:00:00      0ms: fix\n", "20261225 10:00:00      0ms: fix\n"},
      {"ANSI characters", "\xE9\xFC\xA3\x80\n", "\xE9\xFC\xA3\x80\n"},
      {"up to the first NUL", std::string("ab\0cd", 5), "ab"},
      {"exactly 2999", fits, fits},
      {"3000 cut", fits + "b", fits},
      {"far too long", std::string(20000, 'c'), std::string(kDebuggerLineUnits, 'c')},
      {"2999 with its newline", fits.substr(1) + "\n", fits.substr(1) + "\n"},
      {"cut, newline kept", std::string(5000, 'd') + "\n", std::string(kDebuggerLineUnits - 1, 'd') + "\n"},
      {"long with ANSI", std::string(3100, '\xE9'), std::string(kDebuggerLineUnits, '\xE9')},
  };
  for (const LineCase& c : cases) {
    std::vector<std::string> received;
    {
      kalder_test::DebugOutputCapture debugger;
      WriteDebuggerLine(c.line);
      received = debugger.Received();
    }
    ASSERT_EQ(received.size(), 1u) << c.name;
    EXPECT_EQ(received[0], c.received) << c.name;
  }
}

}  // namespace

// The debugger line on POSIX systems: the UTF-8 to UTF-16 conversion and cut that
// stand in for the system's, and the developer console it goes to.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/debug_console.h"
#include "platform/posix/utf16.h"
#include "support/posix_io.h"
#include "support/test_files.h"

namespace {

using kalder::platform::kDebuggerLineUnits;
using kalder::platform::WriteDebuggerLine;
using kalder::platform::posix::DebuggerText;
using kalder_test::ReadAvailable;
using kalder_test::StderrRedirect;

std::string Text(const std::string& bytes, std::size_t units = kDebuggerLineUnits) {
  return DebuggerText(bytes.data(), bytes.size(), units);
}

struct ConversionCase {
  const char* name;
  std::string bytes;
  std::string text;  // what the debugger receives, back in UTF-8
};

TEST(DebuggerLine, KeepsUtf8AndReplacesEachInvalidByte) {
  const std::string fffd = "\xEF\xBF\xBD";
  const ConversionCase cases[] = {
      {"ascii", "GPGGA,1\r\n", "GPGGA,1\r\n"},
      {"two/three/four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray continuation", "a\x80z", "a" + fffd + "z"},
      {"latin-1 byte", "caf\xE9!", "caf" + fffd + "!"},
      {"overlong", "\xC0\xAF", fffd + fffd},
      {"surrogate encoded", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut short", "\xE2\x82", fffd + fffd},
      {"cut short before ascii", "\xE2\x82z", fffd + fffd + "z"},
      {"ends at NUL", std::string("ab\0cd", 5), "ab"},
      {"sequence cut by NUL", std::string("\xE2\x82\0z", 4), fffd + fffd},
      {"empty", "", ""},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(Text(c.bytes), c.text) << c.name;
  }
}

struct CutCase {
  const char* name;
  std::string bytes;
  std::string text;
};

TEST(DebuggerLine, CutsTo2999UnitsKeepingPairsWholeAndTheFinalNewline) {
  const std::string a2998(2998, 'a');
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: two units
  const std::string e = "\xC3\xA9";              // U+00E9: one unit, two bytes
  const CutCase cases[] = {
      {"2999 units fit", std::string(2999, 'a'), std::string(2999, 'a')},
      {"5000 cut", std::string(5000, 'a'), std::string(2999, 'a')},
      {"2999 with the newline fit", a2998 + "\n", a2998 + "\n"},
      {"3000 with the newline: cut, newline kept", std::string(2999, 'a') + "\n", a2998 + "\n"},
      {"long line keeps its newline", std::string(4000, 'h') + "\n", std::string(2998, 'h') + "\n"},
      {"non-ASCII long line keeps its newline", std::string(3000, '\xE9') + "\n",
       [] {
         std::string s;
         for (int i = 0; i < 2998; ++i) s += "\xEF\xBF\xBD";
         return s + "\n";
       }()},
      {"a pair that does not fit is left out", a2998 + smile, a2998},
      {"a pair that fits", std::string(2997, 'a') + smile, std::string(2997, 'a') + smile},
      {"pair left out before the kept newline", std::string(2997, 'a') + smile + "x\n",
       std::string(2997, 'a') + "\n"},
      {"two-byte characters count one unit each", [&] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += e;
         return s;
       }(),
       [&] {
         std::string s;
         for (int i = 0; i < 2999; ++i) s += e;
         return s;
       }()},
      {"newline inside, not at the end, is no reason", std::string(10, 'n') + "\n" + std::string(3000, 'm'),
       std::string(10, 'n') + "\n" + std::string(2988, 'm')},
  };
  for (const CutCase& c : cases) {
    const std::string got = Text(c.bytes);
    EXPECT_EQ(got.size(), c.text.size()) << c.name;
    EXPECT_EQ(got, c.text) << c.name;
  }
  EXPECT_EQ(Text("abc", 0), "");
  EXPECT_EQ(Text("abc\n", 1), "\n");
  EXPECT_EQ(Text("abc", 2), "ab");
}

// Standard error is the console here (KALDER_CONSOLE=stderr, the test's
// environment).
TEST(DebuggerLine, LineReachesStderrCutAndAsUtf8) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  {
    StderrRedirect redirect(p[1]);
    WriteDebuggerLine("caf\xC3\xA9 \xE9\n");
    WriteDebuggerLine(std::string(3500, 'x'));
    WriteDebuggerLine(std::string(3500, 'y') + "\n");
  }
  close(p[1]);
  EXPECT_EQ(ReadAvailable(p[0]), "caf\xC3\xA9 \xEF\xBF\xBD\n" + std::string(2999, 'x') +
                                     std::string(2998, 'y') + "\n");
  close(p[0]);
}

TEST(DebuggerLine, ClosedOrBrokenStderrIsNoFault) {
  {
    StderrRedirect closed(-1);
    WriteDebuggerLine("lost\n");
  }
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end the test
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  {
    StderrRedirect broken(p[1]);
    WriteDebuggerLine("nobody reads this\n");
  }
  close(p[1]);
  sigaction(SIGPIPE, &old, nullptr);
  SUCCEED();
}

}  // namespace

// The debugger line on POSIX systems: the UTF-8 to UTF-16 conversion and cut that
// stand in for the system's, and the developer console (standard error) it goes to.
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

using kalder::platform::kDebuggerBufferUnits;
using kalder::platform::WriteDebuggerLine;
using kalder::platform::posix::NarrowToUtf16;
using kalder_test::StderrRedirect;


std::u16string Convert(const std::string& text, std::size_t capacity = kDebuggerBufferUnits) {
  std::u16string out(capacity, u'\xAAAA');
  const std::size_t n = NarrowToUtf16(text, out.data(), capacity);
  EXPECT_EQ(out[n], u'\0') << "no terminator";
  out.resize(n);
  return out;
}

struct ConversionCase {
  const char* name;
  std::string bytes;
  std::u16string units;
};

TEST(DebuggerLine, ConvertsUtf8AndReplacesEachInvalidByte) {
  const ConversionCase cases[] = {
      {"ascii", "GPGGA,1\r\n", u"GPGGA,1\r\n"},
      {"two/three/four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"latin-1 byte", "caf\xE9!", u"caf\uFFFD!"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"surrogate encoded", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"cut short before ascii", "\xE2\x82z", u"\uFFFD\uFFFDz"},
      {"ends at NUL", std::string("ab\0cd", 5), u"ab"},
      {"empty", "", u""},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(Convert(c.bytes), c.units) << c.name;
  }
}

TEST(DebuggerLine, CutsTo2999UnitsWithoutSplittingASurrogatePair) {
  EXPECT_EQ(Convert(std::string(2999, 'a')).size(), 2999u);
  EXPECT_EQ(Convert(std::string(5000, 'a')).size(), 2999u);
  // 2998 units used: the pair for U+1F600 would need two more; it is left out.
  const std::u16string cut = Convert(std::string(2998, 'a') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(cut, std::u16string(2998, u'a'));
  const std::u16string fits = Convert(std::string(2997, 'a') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(fits.size(), 2999u);
  EXPECT_EQ(fits.substr(2997), u"\U0001F600");
  EXPECT_EQ(Convert("abc", 1), u"");
  EXPECT_EQ(Convert("abc", 3), u"ab");
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(DebuggerLine, LineReachesStderrCutAndAsUtf8) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  {
    StderrRedirect redirect(p[1]);
    WriteDebuggerLine("caf\xC3\xA9 \xE9\n");
    WriteDebuggerLine(std::string(3500, 'x'));
  }
  close(p[1]);
  EXPECT_EQ(ReadAll(p[0]), "caf\xC3\xA9 \xEF\xBF\xBD\n" + std::string(2999, 'x'));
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

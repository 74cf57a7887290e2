#include "platform/posix/stderr_console.h"
#include "platform/posix/utf16.h"

#include "support/posix_io.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using kalder::platform::posix::Utf16ToUtf8;
using kalder::platform::posix::WriteConsoleBytes;

// UTF-16 units to the console, as the debugger line sends them.
void WriteUnits(const char16_t* text, std::size_t units) {
  std::string bytes(3 * units, '\0');
  bytes.resize(Utf16ToUtf8(text, units, &bytes[0]));
  WriteConsoleBytes(bytes.data(), bytes.size());
}

using kalder_test::ReadAvailable;
using kalder_test::StderrRedirect;

TEST(Console, Utf16LineReachesStderrAsUtf8) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  {
    StderrRedirect redirect(p[1]);
    // "a", U+00E9, U+20AC, U+1F600 as a surrogate pair, a lone high surrogate.
    const char16_t text[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'\n'};
    WriteUnits(text, sizeof text / sizeof text[0]);
  }
  close(p[1]);
  EXPECT_EQ(ReadAvailable(p[0]), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\n");
  close(p[0]);
}

TEST(Console, ClosedStderrIsNoFault) {
  StderrRedirect redirect(-1);
  WriteConsoleBytes("lost\n", 5);
  SUCCEED();
}

TEST(Console, BrokenPipeRaisesNoSigpipe) {
  // The default disposition of SIGPIPE ends the process: the test would die.
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  {
    StderrRedirect redirect(p[1]);
    WriteConsoleBytes("nobody reads this\n", 18);
    const char16_t text[] = {u'x', u'\n'};
    WriteUnits(text, 2);
  }
  close(p[1]);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "SIGPIPE left pending";
  sigaction(SIGPIPE, &old, nullptr);
}

TEST(Console, FullPipeDoesNotBlock) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Fill the pipe without blocking; the reader never reads.
  const int flags = fcntl(p[1], F_GETFL);
  fcntl(p[1], F_SETFL, flags | O_NONBLOCK);
  const std::string filler(65536, 'f');
  while (write(p[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(p[1], F_SETFL, flags);  // back to blocking, as a host's stderr is
  const auto start = std::chrono::steady_clock::now();
  {
    StderrRedirect redirect(p[1]);
    const std::string line(9000, 'x');
    WriteConsoleBytes(line.data(), line.size());
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the write waited for a reader";
  close(p[0]);
  close(p[1]);
}

TEST(Console, LongLineToAPipeArrivesWholeAndInOrder) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string line;
  for (int i = 0; i < 2999; ++i) line.push_back(static_cast<char>('a' + i % 26));
  line += "\n";
  std::u16string text(line.begin(), line.end());
  {
    StderrRedirect redirect(p[1]);
    WriteUnits(text.data(), text.size());
  }
  close(p[1]);
  EXPECT_EQ(ReadAvailable(p[0]), line);
  close(p[0]);
}

}  // namespace

// Formatting of the line prefix, the message and the hex dump.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <cstdint>
#include <string>

#include "log/dump_format.h"
#include "log/line_format.h"
#include "support/test_files.h"

namespace {

using kalder::detail::FormatElapsed;
using kalder::detail::FormatLinePrefix;
using kalder::detail::kMessageCapacity;

struct ElapsedCase {
  std::int64_t ms;
  const char* text;
};

TEST(LineFormat, ElapsedPartInMillisecondsThenMinutes) {
  const ElapsedCase cases[] = {
      {0, "      0ms"},
      {42, "     42ms"},
      {9999, "   9999ms"},
      {59999, "  59999ms"},
      {60000, "min     1"},
      {70000, "min   1.2"},
      {90000, "min   1.5"},
      {600000, "min    10"},
      {5940000, "min    99"},
      {5970000, "min 1e+02"},  // 99.5 minutes: %6.2g turns to exponent form
      {3600000, "min    60"},
      // Beyond any real pause, still a plain number: 24.8 days do not wrap.
      {std::int64_t{INT32_MAX} + 1, "min3.6e+04"},
      {-5, "     -5ms"},
  };
  for (const ElapsedCase& c : cases) {
    EXPECT_EQ(FormatElapsed(c.ms), c.text) << c.ms << " ms";
  }
}

TEST(LineFormat, PrefixIsLocalDateTimeElapsedColonSpace) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;  // January
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(FormatLinePrefix(t, 42), "20260105 07:03:09      42ms: ");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 60;  // a leap second as localtime may give it
  EXPECT_EQ(FormatLinePrefix(t, 90000), "20261231 23:59:60 min   1.5: ");
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char out[kMessageCapacity];
  std::memset(out, 'Z', sizeof out);
  va_list args;
  va_start(args, format);
  const std::size_t n = kalder::detail::FormatMessage(out, format, args);
  va_end(args);
  EXPECT_EQ(std::strlen(out), n);
  return out;
}

TEST(LineFormat, MessageIsWholeOrEmptyNeverCut) {
  EXPECT_EQ(Format("fix %d, hdop %.1f\n", 3, 0.9), "fix 3, hdop 0.9\n");
  const std::string s2999(2999, 'm');
  EXPECT_EQ(Format("%s", s2999.c_str()), s2999);
  EXPECT_EQ(Format("%s", (s2999 + "m").c_str()), "");
  EXPECT_EQ(Format("%s%s", s2999.c_str(), s2999.c_str()), "");
  EXPECT_EQ(Format("%s", ""), "");
  EXPECT_EQ(Format(nullptr), "");
  // A zero byte ends the message, as it ends the text a hook receives.
  EXPECT_EQ(Format("a%cb\n", 0), "a");
}

// What FormatMessage reports of a message too long to keep: whether the caller's
// whole text ended with a newline, which the empty line must still end with.
bool LostLineEnd(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LostLineEnd(const char* format, ...) {
  char out[kMessageCapacity];
  bool lost = true;
  va_list args;
  va_start(args, format);
  const std::size_t n = kalder::detail::FormatMessage(out, format, args, &lost);
  va_end(args);
  EXPECT_EQ(std::strlen(out), n);
  return lost;
}

TEST(LineFormat, AMessageTooLongToKeepStillReportsItsNewline) {
  const std::string m3000(3000, 'm');
  EXPECT_TRUE(LostLineEnd("%s\n", m3000.c_str()));
  EXPECT_TRUE(LostLineEnd("%s", (m3000 + "\n").c_str()));  // the newline in the argument
  EXPECT_TRUE(LostLineEnd("%s\n", std::string(2999, 'm').c_str()));  // 3000 with it
  EXPECT_FALSE(LostLineEnd("%s", m3000.c_str()));
  EXPECT_FALSE(LostLineEnd("%s\nend", m3000.c_str()));
  // Beyond the text formatted again (1 MiB), the format's own end answers.
  EXPECT_TRUE(LostLineEnd("%3000000d\n", 7));
  EXPECT_FALSE(LostLineEnd("%3000000d", 7));
  // A message that is kept loses nothing.
  EXPECT_FALSE(LostLineEnd("fits\n"));
  EXPECT_FALSE(LostLineEnd("%s", ""));
}

// The minute form's decimal point is '.', whatever the host's locale; in the C
// locale the text is exactly printf's "%6.2g".
TEST(LineFormat, MinuteFormIsTheCLocalesInEveryLocale) {
  for (std::int64_t ms = 60000; ms < 8000000; ms += 250) {
    char want[32];
    std::snprintf(want, sizeof want, "min%6.2g", static_cast<double>(ms) / 60000.0);
    ASSERT_EQ(FormatElapsed(ms), want) << ms << " ms";
  }
  for (const std::int64_t ms : {std::int64_t{INT32_MAX}, std::int64_t{1} << 40, INT64_MAX}) {
    char want[32];
    std::snprintf(want, sizeof want, "min%6.2g", static_cast<double>(ms) / 60000.0);
    EXPECT_EQ(FormatElapsed(ms), want) << ms << " ms";
  }
  // A locale with a decimal comma: installed, or made for this test when the
  // locale sources are there.
#ifdef _WIN32
  std::setlocale(LC_NUMERIC, "German_Germany.1252");
#else
  const char* kGerman = "de_DE.UTF-8";
  if (std::setlocale(LC_NUMERIC, kGerman) == nullptr) {
    kalder_test::ScratchDir scratch;
    const std::string make = "localedef -i de_DE -f UTF-8 '" + scratch.File(kGerman) +
                             "' >/dev/null 2>&1";
    if (std::system(make.c_str()) == 0) {
      setenv("LOCPATH", scratch.Path().c_str(), 1);
      std::setlocale(LC_NUMERIC, kGerman);
      unsetenv("LOCPATH");
    }
  }
#endif
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  if (std::string(probe) != "1,5") {
    std::setlocale(LC_NUMERIC, "C");
    GTEST_SKIP() << "no locale with a decimal comma";
  }
  EXPECT_EQ(FormatElapsed(90000), "min   1.5");
  EXPECT_EQ(FormatElapsed(70000), "min   1.2");
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mday = 1;
  EXPECT_EQ(FormatLinePrefix(t, 90000), "20260101 00:00:00 min   1.5: ");
  std::setlocale(LC_NUMERIC, "C");
}

TEST(DumpFormat, HexDumpUpperCaseDigitsEachFollowedByASpace) {
  const unsigned char bytes[] = {0x24, 0x47, 0x0D, 0x0A, 0x00, 0xFF, 0xa5};
  EXPECT_EQ(kalder::detail::HexDump(true, bytes, 4), "<COM1>24 47 0D 0A \n");
  EXPECT_EQ(kalder::detail::HexDump(false, bytes + 4, 3), "<COM2>00 FF A5 \n");
  EXPECT_EQ(kalder::detail::HexDump(false, nullptr, 0), "<COM2>\n");
  // The most one message holds: 997 bytes make 2998 characters.
  const std::string full(kalder::detail::kHexBytesPerMessage, '\x11');
  EXPECT_EQ(kalder::detail::HexDump(
                true, reinterpret_cast<const unsigned char*>(full.data()), full.size())
                .size(),
            2998u);
}

}  // namespace

// The Kalder log read back into the bytes it recorded, as written on Linux and
// as written on Windows (each "\n" of the line as "\r\n"), in text and hex, fed
// in blocks of every size.
#include <string>

#include <gtest/gtest.h>

#include "replay/kalder_log_reader.h"

namespace kalder_test {
namespace {

using kalder_tool::KalderLogDecoder;

struct Decoded {
  std::string bytes;
  std::size_t badHex = 0;
};

Decoded Decode(const std::string& log, std::size_t block) {
  KalderLogDecoder decoder(0);
  Decoded d;
  for (std::size_t at = 0; at < log.size(); at += block) {
    decoder.Feed(log.data() + at, std::min(block, log.size() - at), d.bytes);
  }
  decoder.Finish(d.bytes);
  d.badHex = decoder.BadHex();
  return d;
}

#define P "20261223 14:05:09      42ms: "
#define ZDA "$GPZDA,120000.00,10,03,2014,00,00*60"
#define RMC "$GPRMC,120000.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*74"

struct LogCase {
  const char* name;
  std::string log;
  std::string bytes;
};

const LogCase kLogCases[] = {
    {"Windows, text, CR LF sentences", P "<COM1><ASCII>" ZDA "\r\r\n\r\n" P "<COM1><ASCII>" RMC "\r\r\n\r\n",
     ZDA "\r\n" RMC "\r\n"},
    {"Windows, text, LF sentences", P "<COM1><ASCII>" ZDA "\r\n\r\n" P "<COM2><ASCII>" RMC "\r\n\r\n",
     ZDA "\n" RMC "\n"},
    {"Windows, text, bare CR sentences", P "<COM1><ASCII>" ZDA "\r\r\n" P "<COM1><ASCII>" RMC "\r\r\n",
     ZDA "\r" RMC "\r"},
    {"Windows, text, a block without a line end first",
     P "<COM1><ASCII>noise\r\n" P "<COM1><ASCII>" ZDA "\r\r\n\r\n", "noise" ZDA "\r\n"},
    {"Windows, text, a block of several lines",
     P "<COM1><ASCII>a\r\r\nb\r\nc\r\n" P "<COM1><ASCII>" ZDA "\r\r\n\r\n", "a\r\nb\nc" ZDA "\r\n"},
    {"Windows, Log's text first", P "started\r\n" P "<COM1><ASCII>" ZDA "\r\r\n\r\n", ZDA "\r\n"},
    {"Windows, hex", P "<COM1>24 47 50 0D 0A \r\n" P "<COM1>00 FF 0A \r\n", std::string("$GP\r\n\0\xff\n", 8)},
    {"Linux, text, CR LF sentences", P "<COM1><ASCII>" ZDA "\r\n\n" P "<COM1><ASCII>" RMC "\r\n\n",
     ZDA "\r\n" RMC "\r\n"},
    {"Linux, text, LF sentences", P "<COM1><ASCII>" ZDA "\n\n", ZDA "\n"},
    {"Linux, text, bare CR sentences", P "<COM1><ASCII>" ZDA "\r\n" P "<COM1><ASCII>" RMC "\r\n",
     ZDA "\r" RMC "\r"},
    {"Linux, text, bare CR sentences, then hex", P "<COM1><ASCII>" ZDA "\r\n" P "<COM1>24 0D \n", ZDA "\r$\r"},
    {"Linux, hex", P "<COM1>24 47 50 0D 0A \n", "$GP\r\n"},
};

TEST(KalderLogReader, GivesBackTheBytesOfALogWrittenOnEitherSystem) {
  for (const LogCase& c : kLogCases) {
    SCOPED_TRACE(c.name);
    for (std::size_t block = 1; block <= c.log.size(); ++block) {
      const Decoded d = Decode(c.log, block);
      ASSERT_EQ(d.bytes, c.bytes) << "in blocks of " << block;
      ASSERT_EQ(d.badHex, 0u) << "in blocks of " << block;
    }
  }
}

// A log whose line ends tell nothing (a receiver's bare-CR sentences logged on
// Linux) is played once so many lines came, not held to its end.
TEST(KalderLogReader, ALogThatTellsNothingIsNotHeldToItsEnd) {
  KalderLogDecoder decoder(0);
  std::string out;
  std::size_t lines = 0;
  const std::string line = P "<COM1><ASCII>" ZDA "\r\n";
  while (out.empty() && lines < 1000) {
    decoder.Feed(line.data(), line.size(), out);
    ++lines;
  }
  EXPECT_EQ(lines, kalder_tool::kUntoldLines + 1);
  decoder.Finish(out);
  std::string expected;
  for (std::size_t i = 0; i < lines; ++i) expected += ZDA "\r";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kalder_test

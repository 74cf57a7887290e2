// kalder monitor on its built-in capture, on standard input and on FIFOs: the rows,
// the counts, the suspect marks, the log file, and the clean stop on signals.
#include <cmath>
#include <ctime>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "monitor_rows.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

std::string Sample() { return ReadFile(KALDER_SAMPLE_PATH); }

bool GoodChecksum(const std::string& line) {
  const auto star = line.rfind('*');
  if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) {
    return false;
  }
  return WithChecksum(line.substr(1, star - 1)) == line;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian), as in Hinnant's
// days_from_civil: the year starts in March so that the leap day comes last.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);             // [0, 399]
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // [0, 365]
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // [0, 146096]
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// What a dated row of the sample must say, worked out from the sentence itself.
struct Expected {
  std::string utc;
  double gps;  // with the leap offset of the date
  int leap;
};

Expected ExpectFor(const std::string& time, int day, int month, int year) {
  const int hh = std::stoi(time.substr(0, 2)), mm = std::stoi(time.substr(2, 2));
  const double ss = std::stod(time.substr(4));
  char utc[64];
  std::snprintf(utc, sizeof utc, "%04d-%02d-%02dT%02d:%02d:%06.3fZ", year, month, day, hh, mm, ss);
  // The sample's dates: 1980 (offset 0), 2007 (14), 2026 (18).
  const int leap = year == 1980 ? 0 : year == 2007 ? 14 : 18;
  const double utcSinceEpoch =
      static_cast<double>((DaysFromCivil(year, month, day) - DaysFromCivil(1980, 1, 6)) * 86400) +
      hh * 3600 + mm * 60 + ss;
  return {utc, utcSinceEpoch + leap, leap};
}

std::vector<std::string> Fields(const std::string& sentence) {
  std::vector<std::string> f;
  const std::string body = sentence.substr(1, sentence.rfind('*') - 1);
  std::size_t start = 0;
  for (;;) {
    const auto comma = body.find(',', start);
    f.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return f;
}

TEST(KalderMonitor, SampleRowsAreRight) {
  const RunResult r = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap-file",
                               KALDER_TEST_LEAP_LIST});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = ParseRows(r.out);
  std::map<long, Row> byLine;
  for (const auto& row : rows) byLine[row.line] = row;
  ASSERT_EQ(byLine.size(), rows.size()) << "one row per sentence";

  // Walk the capture: every good time sentence has its row, and nothing else has one.
  // The time-only sentences (GGA, GLL) take the date of the latest RMC or ZDA, a
  // day on when midnight came between them.
  const auto lines = Lines(Sample());
  std::size_t timeSentences = 0, dated = 0, carried = 0;
  int lastDay = 0, lastMonth = 0, lastYear = 0;
  double lastTimeOfDay = 0.0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long lineNo = static_cast<long>(i + 1);
    const std::string& text = lines[i];
    const bool timeSentence = std::regex_search(text, std::regex("^\\$..(RMC|GGA|GLL|ZDA),"));
    if (!timeSentence || !GoodChecksum(text)) {
      EXPECT_EQ(byLine.count(lineNo), 0u) << "line " << lineNo << ": " << text;
      continue;
    }
    ++timeSentences;
    ASSERT_EQ(byLine.count(lineNo), 1u) << "line " << lineNo << ": " << text;
    const Row& row = byLine[lineNo];
    const auto f = Fields(text);
    SCOPED_TRACE(text);
    EXPECT_EQ(row.sentence, f[0]);
    EXPECT_EQ(row.check, "ok");
    EXPECT_EQ(row.offset, "") << "a capture has no arrival times";
    // week * 604800 + seconds of week is the GPS seconds column.
    EXPECT_NEAR(std::stoll(row.week) * 604800.0 + std::stod(row.sow), std::stod(row.gps), 0.0011);
    std::string time = f[0] == "GPGLL" ? f[5] : f[1];
    const double timeOfDay = std::stoi(time.substr(0, 2)) * 3600.0 +
                             std::stoi(time.substr(2, 2)) * 60.0 + std::stod(time.substr(4));
    int day = 0, month = 0, year = 0;
    if (f[0] == "GPRMC") {
      day = std::stoi(f[9].substr(0, 2));
      month = std::stoi(f[9].substr(2, 2));
      const int yy = std::stoi(f[9].substr(4, 2));
      year = yy < 80 ? 2000 + yy : 1900 + yy;
      EXPECT_EQ(row.valid, f[2] == "A" ? "yes" : "no");
    } else if (f[0] == "GPZDA") {
      day = std::stoi(f[2]);
      month = std::stoi(f[3]);
      year = std::stoi(f[4]);
      EXPECT_EQ(row.valid, "");
    }
    if (day != 0) {
      ++dated;
      EXPECT_EQ(row.dateSource, "sentence");
      lastDay = day, lastMonth = month, lastYear = year, lastTimeOfDay = timeOfDay;
    } else {
      ++carried;
      EXPECT_EQ(row.dateSource, "carried");
      ASSERT_NE(lastYear, 0) << "the sample begins with an RMC";
      day = lastDay, month = lastMonth, year = lastYear;
      if (timeOfDay < lastTimeOfDay - 43200.0) {  // the sample's one midnight: 28 to 29 Nov
        ASSERT_EQ(day, 28);
        ++day;
      }
    }
    const Expected want = ExpectFor(time, day, month, year);
    EXPECT_EQ(row.utc, want.utc);
    EXPECT_EQ(row.leap, std::to_string(want.leap));
    // The test list expires on 2026-01-01.
    EXPECT_EQ(row.leapSource, year >= 2026 ? "expired" : "list");
    char gps[64];
    std::snprintf(gps, sizeof gps, "%.3f", want.gps);
    EXPECT_EQ(row.gps, gps);
    // Boot default before the GPS epoch, then two epochs 1024 weeks early.
    EXPECT_EQ(row.suspect, year == 1980 ? "before-epoch" : year == 2007 ? "rollover" : "");
  }
  EXPECT_GT(dated, 150u);
  EXPECT_GT(carried, 150u);
  EXPECT_EQ(rows.size(), timeSentences);
  EXPECT_GT(dated, 150u);

  // The week boundary, 2026-11-28 23:59:42 UTC, and UTC midnight 18 s later.
  const struct {
    const char* utc;
    const char* week;
    const char* sow;
  } kBoundary[] = {
      {"2026-11-28T23:59:41.250Z", "2446", "604799.250"},
      {"2026-11-28T23:59:42.250Z", "2447", "0.250"},
      {"2026-11-28T23:59:59.250Z", "2447", "17.250"},
      {"2026-11-29T00:00:00.250Z", "2447", "18.250"},
  };
  for (const auto& b : kBoundary) {
    bool found = false;
    for (const auto& row : rows) {
      if (row.sentence != "GPRMC" || row.utc != b.utc) continue;
      found = true;
      EXPECT_EQ(row.week, b.week) << b.utc;
      EXPECT_EQ(row.sow, b.sow) << b.utc;
    }
    EXPECT_TRUE(found) << b.utc;
  }

  // The one corrupted RMC and the one cut-off GGA are counted and named.
  const auto summary = ParseSummary(r.err);
  EXPECT_EQ(summary.at("checksum errors"), "1");
  EXPECT_EQ(summary.at("truncated"), "1");
  EXPECT_EQ(summary.at("invalid times"), "0");
  EXPECT_EQ(summary.at("time rows"), std::to_string(rows.size()));
  EXPECT_EQ(summary.at("bytes read"), std::to_string(Sample().size()));
  EXPECT_EQ(summary.at("log file"), "(none)");
  EXPECT_TRUE(std::regex_search(r.err, std::regex("kalder: line 329: checksum error: \\$GPRMC,000010\\.25,")));
  EXPECT_TRUE(std::regex_search(r.err, std::regex("kalder: line 175: truncated: \\$GPGGA,235920\\.25,")));
  EXPECT_TRUE(std::regex_search(r.err, std::regex("kalder: warning: .*leap.* expired on 2026-01-01;\n")));
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: end of input \\(built-in sample capture\\)")));
}

TEST(KalderMonitor, FormatsCarryTheSameRows) {
  const RunResult tsv = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "18"});
  const RunResult table = RunTool({"monitor", "--no-log", "--wide", "--leap", "18"});
  const RunResult narrow = RunTool({"monitor", "--no-log", "--leap", "18"});
  const RunResult jsonl = RunTool({"monitor", "--no-log", "--format", "jsonl", "--leap", "18"});
  ASSERT_EQ(tsv.status, 0);
  ASSERT_EQ(table.status, 0);
  ASSERT_EQ(narrow.status, 0);
  ASSERT_EQ(jsonl.status, 0);
  const auto rows = ParseRows(tsv.out);
  const auto tableLines = Lines(table.out);
  const auto narrowLines = Lines(narrow.out);
  const auto jsonLines = Lines(jsonl.out);
  ASSERT_EQ(tableLines.size(), rows.size() + 1);
  ASSERT_EQ(narrowLines.size(), rows.size() + 1);
  ASSERT_EQ(jsonLines.size(), rows.size());
  // The default table fits an 80-column terminal, every line of it, and has no
  // blank at a line's end; its FLAGS are the date's source, the fix, the checksum
  // and the suspicion, a letter each.
  EXPECT_EQ(narrowLines[0], "  LINE  SENTENCE UTC                        WEEK         SOW FLAGS");
  for (const auto& line : narrowLines) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(line.back(), ' ') << line;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string flags = {r.dateSource[0], r.valid == "yes" ? 'A' : r.valid == "no" ? 'V' : '-',
                               r.check == "ok" ? '*' : '-', r.suspect.empty() ? '-' : r.suspect[0]};
    char expected[128];
    std::snprintf(expected, sizeof expected, "%6ld  %-8s %-24s %6s %11s %s", r.line, r.sentence.c_str(),
                  r.utc.c_str(), r.week.c_str(), r.sow.c_str(), flags.c_str());
    EXPECT_EQ(narrowLines[i + 1], expected);
  }
  EXPECT_TRUE(std::regex_search(tableLines[0], std::regex("^ +LINE +SENTENCE +UTC +WEEK +SOW +GPS SECONDS +LEAP +FROM +DATE +VALID +CHECK +OFFSET +SUSPECT$")));
  // Aligned: every column starts where the header's does.
  const std::size_t utcColumn = tableLines[0].find("UTC");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(tableLines[i + 1]);
    EXPECT_EQ(tableLines[i + 1].find(r.utc), utcColumn);
    std::string cells = std::to_string(r.line) + " " + r.sentence + " " + r.utc + " " + r.week +
                        " " + r.sow + " " + r.gps + " " + r.leap + " fixed " + r.dateSource +
                        " " + (r.valid.empty() ? "-" : r.valid) + " " + r.check + " -";
    if (!r.suspect.empty()) cells += " ! " + r.suspect;
    EXPECT_EQ(std::regex_replace(std::regex_replace(tableLines[i + 1], std::regex("^ +"), ""), std::regex(" +"), " "), cells);
    const std::string suspect = r.suspect.empty() ? "null" : "\"" + r.suspect + "\"";
    const std::string valid = r.valid == "yes" ? "true" : r.valid == "no" ? "false" : "null";
    EXPECT_EQ(jsonLines[i], "{\"line\":" + std::to_string(r.line) + ",\"sentence\":\"" + r.sentence +
                                "\",\"utc\":\"" + r.utc + "\",\"week\":" + r.week + ",\"sow\":" +
                                r.sow + ",\"gps_seconds\":" + r.gps + ",\"leap\":" + r.leap +
                                ",\"leap_source\":\"fixed\",\"date_source\":\"" + r.dateSource +
                                "\",\"valid\":" + valid + ",\"check\":\"" + r.check +
                                "\",\"offset_ms\":null,\"suspect\":" + suspect + ",\"offset\":" + r.byteOffset +
                                ",\"tacc_ns\":null,\"qerr_ps\":null}");
  }
}

TEST(KalderMonitor, LogHoldsEveryByteTagged) {
  const std::string dir = TempDir("monitor_log");
  const std::string sample = Sample();
  // Hexadecimal form: the dumps put together are the capture, byte for byte.
  RunResult r = RunTool({"monitor", "--hex", "--fresh", "--log", dir + "/hex.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("log file"), dir + "/hex.log");
  const std::string hexLog = ReadFile(dir + "/hex.log");
  EXPECT_EQ(HexDumpBytes(hexLog, "<COM1>"), sample);
  EXPECT_TRUE(std::regex_search(hexLog, std::regex("(^|\n)\\d{8} \\d\\d:\\d\\d:\\d\\d +\\d+ms: <COM1>24 47 50 52 4D 43 ")));

  // Text form on port 2: every line of the capture, in order, each one tagged.
  r = RunTool({"monitor", "--port", "2", "--fresh", "--log", dir + "/text.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string textLog = ReadFile(dir + "/text.log");
  std::size_t at = 0;
  for (std::size_t start = 0; start < sample.size();) {
    const std::size_t end = sample.find('\n', start);
    const std::string line = sample.substr(start, end - start + 1);
    start = end + 1;
    const std::size_t found = textLog.find("<COM2><ASCII>" + line + "\n", at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + line.size();
  }
  EXPECT_EQ(textLog.find("<COM1>"), std::string::npos);

  // A source that cannot be opened leaves the log as it was, --fresh or not.
  r = RunTool({"monitor", "--port", "2", "--fresh", "--log", dir + "/text.log", dir + "/missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir + "/text.log"), textLog);

  // Appended by default, emptied by --fresh.
  r = RunTool({"monitor", "--port", "2", "--log", dir + "/text.log"});
  ASSERT_EQ(r.status, 0);
  const std::string twice = ReadFile(dir + "/text.log");
  EXPECT_EQ(twice.size(), 2 * textLog.size());
  EXPECT_EQ(twice.rfind("<COM2><ASCII>" + sample.substr(0, sample.find('\n') + 1)),
            textLog.size() + textLog.find("<COM2><ASCII>"));
}

TEST(KalderMonitor, LogFileDefaultsToTheCurrentDirectory) {
  const std::string dir = TempDir("monitor_default_log");
  RunResult r = RunTool({"monitor", "--format", "tsv"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("log file"), "kalder.log");
  EXPECT_EQ(HexDumpBytes(ReadFile(dir + "/kalder.log"), "<COM1>"), "");
  EXPECT_NE(ReadFile(dir + "/kalder.log").find("<COM1><ASCII>$GPRMC,235946.03,V"), std::string::npos);

  const std::string other = TempDir("monitor_no_log");
  r = RunTool({"monitor", "--no-log"}, "", other);
  ASSERT_EQ(r.status, 0);
  struct stat st {};
  EXPECT_NE(::stat((other + "/kalder.log").c_str(), &st), 0) << "--no-log wrote a log";
}

TEST(KalderMonitor, StandardInputWithWhatRealStreamsHold) {
  const std::string rmc1 = std::string("$GPRMC,120000.00,A,,,,,,,010125,,,A*61");
  const std::string gga2 = std::string("$GPGGA,120001.00,,,,,0,00,,,,,,,*4A");
  const std::string rmc3 = std::string("$GPRMC,120002.50,A,,,,,,,010125,,,A*66");
  const std::string zda = std::string("$GPZDA,120004.00,01,01,2025,00,00*64");
  const std::string empty = "$GPRMC,,V,,,,,,,,,,N*53";
  const std::string badDate = std::string("$GPRMC,120005.00,A,,,,,,,2208-1,,,A*77");
  const std::string gll = std::string("$GPGLL,,,,,120006.00,A,A*57");
  const std::string gns = std::string("$GNGNS,120007.000,,,,,NN,00,,,,,*49");
  // Lower-case checksum digits are read too.
  const std::string lower = "$GPRMC,120008.02,A,,,,,,,010125,,,A*6b";
  const std::string input =
      "# a comment line\n" +                                              // 1
      std::string("noise\x01\x02\xff\xfe\n", 10) +                        // 2
      rmc1 + "\n" +                                                       // 3  LF only
      gga2 + rmc3 + "\r\n" +                                              // 4  run together
      std::string("$GPRMC,1200\0" "03.00,A,,,,,,,010125,,,A*00\n", 40) +  // 5  NUL cuts it
      zda + "\r\n" +                                                      // 6
      empty + "\r\n" +                                                    // 7  no time: no row
      badDate + "\n" +                                                    // 8
      gll + "\r" + gns + "\r\n" +                                         // 9, 10 bare CR
      "$GPTXT," + std::string(300, 'A') + "\n" +                          // 11 overlong
      lower + "\n" +                                                      // 12
      "$GPGGA,120010.00,,,,,1,05,,,,,,,\r\n" +                            // 13 no checksum
      "$GPGGA,120011.00,,,\r\n" +                                         // 14 cut by a line end
      "$GPRMC,120009.00,A,,,,,,,010125,,,A";                              // 15 cut by the end
  const std::string dir = TempDir("monitor_stdin");
  const RunResult r = RunTool({"monitor", "--format", "tsv", "--leap", "18", "--fresh", "--log",
                               dir + "/in.log", "-"}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = ParseRows(r.out);
  std::vector<std::string> got;
  for (const auto& row : rows) {
    got.push_back(std::to_string(row.line) + " " + row.sentence + " " + row.dateSource + " " +
                  (row.valid.empty() ? "-" : row.valid) + " " + row.check);
  }
  const std::vector<std::string> want = {
      "3 GPRMC sentence yes ok", "4 GPGGA carried no ok",  "4 GPRMC sentence yes ok",
      "6 GPZDA sentence - ok",   "9 GPGLL carried yes ok", "10 GNGNS carried no ok",
      "12 GPRMC sentence yes ok", "13 GPGGA carried yes nochecksum"};
  EXPECT_EQ(got, want);
  ASSERT_EQ(rows.size(), want.size());
  EXPECT_EQ(rows[0].utc, "2025-01-01T12:00:00.000Z");
  EXPECT_EQ(rows[2].utc, "2025-01-01T12:00:02.500Z");
  EXPECT_EQ(rows[3].utc, "2025-01-01T12:00:04.000Z");
  EXPECT_EQ(rows[0].week, "2347");
  EXPECT_EQ(rows[0].sow, "302418.000");
  EXPECT_EQ(rows[4].utc, "2025-01-01T12:00:06.000Z");
  EXPECT_EQ(rows[7].utc, "2025-01-01T12:00:10.000Z");

  const auto summary = ParseSummary(r.err);
  EXPECT_EQ(summary.at("sentences"), "14");
  EXPECT_EQ(summary.at("checksum errors"), "0");
  EXPECT_EQ(summary.at("no checksum"), "1");
  EXPECT_EQ(summary.at("truncated"), "4");  // NUL, overlong, too few fields, end of input
  EXPECT_EQ(summary.at("invalid times"), "1");
  EXPECT_EQ(summary.at("bytes read"), std::to_string(input.size()));
  EXPECT_TRUE(std::regex_search(r.err, std::regex("kalder: line 8: GPRMC: invalid date field '2208-1'")));
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: end of input \\(standard input\\)")));

  // The blocks with a NUL went to the log in hexadecimal, the NUL included.
  const std::string log = ReadFile(dir + "/in.log");
  EXPECT_NE(HexDumpBytes(log, "<COM1>").find(std::string("1200\0" "03", 7)), std::string::npos);
}

// A FIFO: kalder waits for the writer and reads until it closes (a stop on the
// way is in stop_test.cpp).
TEST(KalderMonitor, FifoToTheEnd) {
  const std::string dir = TempDir("monitor_fifo");
  const std::string fifo = dir + "/gps.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sample = Sample();
  {
    ToolProcess p({"monitor", "--no-log", "--format", "tsv", "--leap", "18", fifo});
    const int w = ::open(fifo.c_str(), O_WRONLY);  // waits for kalder to open it
    ASSERT_GE(w, 0);
    for (std::size_t at = 0; at < sample.size(); at += 1000) {
      const std::size_t n = std::min<std::size_t>(1000, sample.size() - at);
      ASSERT_EQ(::write(w, sample.data() + at, n), static_cast<ssize_t>(n));
    }
    ::close(w);
    const RunResult r = p.Finish();
    // A FIFO is a receiver's stream: its end is the run's failure.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: the FIFO's writer closed it \\(")))
        << r.err;
    const RunResult builtIn = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "18"});
    EXPECT_EQ(ParseRows(r.out).size(), ParseRows(builtIn.out).size());
    EXPECT_EQ(ParseSummary(r.err).at("bytes read"), std::to_string(sample.size()));
  }
}

TEST(KalderMonitor, AnyBytesAreSurvived) {
  // Noise with enough '$', '*', digits and line ends to make near-sentences,
  // spliced with real sentences cut at random places. Nothing may crash or hang,
  // and every byte is counted.
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  const std::string sample = Sample();
  const char kAlphabet[] = "$*,.0123456789ABCDEFGPRMCZDAGLLGGA\r\n\0\xff";
  std::string input;
  while (input.size() < 200000) {
    if (next() % 4 == 0) {
      const std::size_t at = next() % sample.size();
      input += sample.substr(at, next() % 200);
    } else {
      for (int i = next() % 64; i > 0; --i) input.push_back(kAlphabet[next() % (sizeof kAlphabet - 1)]);
    }
  }
  const std::string dir = TempDir("monitor_noise");
  for (const char* format : {"table", "jsonl"}) {
    const RunResult r = RunTool({"monitor", "--format", format, "--fresh", "--log", dir + "/n.log", "-"}, input);
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_EQ(ParseSummary(r.err).at("bytes read"), std::to_string(input.size()));
  }
}

// Small captures for the dates of GGA, GLL and GNS, the leap second, and the
// complaints: each case is the stream and the rows it must give.
TEST(KalderMonitor, TimeOnlySentencesAreDatedByTheirStream) {
  const struct {
    const char* what;
    std::vector<std::string> sentences;  // bodies, checksummed and CRLF-ended here
    std::vector<std::string> args;
    std::vector<std::string> want;  // "utc date_source gps_seconds" per row
  } kCases[] = {
      {"midnight: a GGA before its epoch's RMC takes that RMC's date",
       {"GPRMC,235959.00,A,,,,,,,311224,,,A", "GPGGA,235959.00,,,,,1,05,,,,,,,",
        "GPGGA,000000.00,,,,,1,05,,,,,,,", "GPRMC,000000.00,A,,,,,,,010125,,,A"},
       {},
       {"2024-12-31T23:59:59.000Z sentence 1419724817.000", "2024-12-31T23:59:59.000Z carried 1419724817.000",
        "2025-01-01T00:00:00.000Z carried 1419724818.000", "2025-01-01T00:00:00.000Z sentence 1419724818.000"}},
      {"midnight: a GGA after the last RMC goes a day on, a GLL behind it a day back",
       {"GPRMC,235959.00,A,,,,,,,311224,,,A", "GPGGA,000001.00,,,,,1,05,,,,,,,",
        "GPRMC,000002.00,A,,,,,,,010125,,,A", "GPGLL,,,,,235958.00,A,A"},
       {},
       {"2024-12-31T23:59:59.000Z sentence 1419724817.000", "2025-01-01T00:00:01.000Z carried 1419724819.000",
        "2025-01-01T00:00:02.000Z sentence 1419724820.000", "2024-12-31T23:59:58.000Z carried 1419724816.000"}},
      {"a receiver that corrects its date: the epoch takes the new one",
       {"GPRMC,120000.00,V,,,,,,,050180,,,N", "GNGNS,120001.00,,,,,NN,00,,,,,",
        "GPZDA,120001.00,15,06,2024,00,00"},
       {},
       {"1980-01-05T12:00:00.000Z sentence -43200.000", "2024-06-15T12:00:01.000Z carried 1402488019.000",
        "2024-06-15T12:00:01.000Z sentence 1402488019.000"}},
      {"no dated sentence: --date, moved on across midnight",
       {"GPGGA,235959.50,,,,,1,05,,,,,,,", "GPGGA,000000.50,,,,,1,05,,,,,,,"},
       {"--date", "2024-02-28"},
       {"2024-02-28T23:59:59.500Z given 1393200017.500", "2024-02-29T00:00:00.500Z given 1393200018.500"}},
      {"the leap second: 23:59:60 is the second before 2017, with offset 17",
       {"GPRMC,235959.50,A,,,,,,,311216,,,A", "GPRMC,235960.50,A,,,,,,,311216,,,A",
        "GPGGA,235960.50,,,,,1,05,,,,,,,", "GPRMC,000000.50,A,,,,,,,010117,,,A"},
       {},
       {"2016-12-31T23:59:59.500Z sentence 1167264016.500", "2016-12-31T23:59:60.500Z sentence 1167264017.500",
        "2016-12-31T23:59:60.500Z carried 1167264017.500", "2017-01-01T00:00:00.500Z sentence 1167264018.500"}},
      {"--fix-rollover: 1999 moved on 1024 weeks to 2019, with 2019's offset",
       {"GPRMC,000231.42,A,,,,,,,220899,,,A"},
       {"--fix-rollover", "--reference", "2019-04-08"},
       {"2019-04-07T00:02:31.420Z sentence 1238630569.420"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string input;
    for (const auto& s : c.sentences) input += WithChecksum(s) + "\r\n";
    const std::string dir = TempDir("monitor_dates");
    WriteFile(dir + "/in.nmea", input);
    std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv", "--leap-file",
                                     KALDER_TEST_LEAP_LIST};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir + "/in.nmea");
    const RunResult r = RunTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> got;
    for (const auto& row : ParseRows(r.out)) got.push_back(row.utc + " " + row.dateSource + " " + row.gps);
    EXPECT_EQ(got, c.want);
  }
  // A rollover row that is fixed says by how much; before-epoch dates are left alone.
  const std::string dir = TempDir("monitor_rollover");
  WriteFile(dir + "/in.nmea", std::string("$GPRMC,000231.42,A,,,,,,,220899,,,A*6B") + "\r\n" +
                                  std::string("$GPRMC,235946.03,V,,,,,,,050180,,,N*7D") + "\r\n");
  RunResult r = RunTool({"monitor", "--no-log", "--format", "tsv", "--reference", "2038-11-21",
                         "--fix-rollover", dir + "/in.nmea"});
  auto rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].suspect, "fixed +2\xC3\x97" "1024w");
  EXPECT_EQ(rows[0].utc, "2038-11-21T00:02:31.420Z");
  EXPECT_EQ(rows[1].suspect, "before-epoch");
  // Without --fix-rollover the reference only decides the mark.
  r = RunTool({"monitor", "--no-log", "--format", "tsv", "--reference", "2019-04-08", dir + "/in.nmea"});
  rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].suspect, "rollover");
  r = RunTool({"monitor", "--no-log", "--format", "tsv", "--reference", "2019-04-10", dir + "/in.nmea"});
  EXPECT_EQ(ParseRows(r.out).at(0).suspect, "");
}

// Rows at the edges of the leap table and of the weeks, where the offset or the
// week changes from one millisecond to the next: a step met going forward and
// then back, the GPS epoch, the test list's expiry (2026-01-01), and a time that
// rounds into the inserted second.
TEST(KalderMonitor, RowsAtTheEdgesOfTheLeapTableAndTheWeeks) {
  const struct {
    const char* sentence;
    const char* want;  // "utc week sow gps_seconds leap leap_source suspect"
  } kRows[] = {
      {"$GPRMC,235959.999,A,,,,,,,311216,,,A*5B", "2016-12-31T23:59:59.999Z 1930 16.999 1167264016.999 17 list "},
      {"$GPRMC,000000.000,A,,,,,,,010117,,,A*53", "2017-01-01T00:00:00.000Z 1930 18.000 1167264018.000 18 list "},
      {"$GPRMC,235959.999,A,,,,,,,311216,,,A*5B", "2016-12-31T23:59:59.999Z 1930 16.999 1167264016.999 17 list "},
      {"$GPRMC,235959.500,A,,,,,,,050180,,,A*5D", "1980-01-05T23:59:59.500Z -1 604799.500 -0.500 0 list before-epoch"},
      {"$GPRMC,000000.000,A,,,,,,,060180,,,A*5A", "1980-01-06T00:00:00.000Z 0 0.000 0.000 0 list "},
      {"$GPRMC,235959.999,A,,,,,,,311225,,,A*5B", "2025-12-31T23:59:59.999Z 2399 345617.999 1451260817.999 18 list "},
      {"$GPRMC,000000.000,A,,,,,,,010126,,,A*51", "2026-01-01T00:00:00.000Z 2399 345618.000 1451260818.000 18 expired "},
      {"$GPRMC,235959.9996,A,,,,,,,311216,,,A*6D", "2016-12-31T23:59:60.000Z 1930 17.000 1167264017.000 17 list "},
      {"$GPRMC,120000.25,A,,,,,,,010117,,,A*67", "2017-01-01T12:00:00.250Z 1930 43218.250 1167307218.250 18 list "},
  };
  std::string input;
  for (const auto& row : kRows) input += std::string(row.sentence) + "\r\n";
  const std::string dir = TempDir("monitor_edges");
  WriteFile(dir + "/in.nmea", input);
  const RunResult r = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap-file", KALDER_TEST_LEAP_LIST,
                               dir + "/in.nmea"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), std::size(kRows));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(row.utc + " " + row.week + " " + row.sow + " " + row.gps + " " + row.leap + " " + row.leapSource +
                  " " + row.suspect,
              kRows[i].want)
        << kRows[i].sentence;
  }
}

// A GGA-only receiver read live: before any dated sentence its rows take the host's
// date by the 12-hour rule, so each is within 12 hours of the host's clock.
TEST(KalderMonitor, LiveTimeOnlyRowsAreNearTheHostClock) {
  const std::time_t now = std::time(nullptr);
  std::string input;
  for (long ahead : {-13 * 3600L, -1L, 1L, 13 * 3600L}) {
    const std::time_t t = now + ahead;
    std::tm tm {};
    gmtime_r(&t, &tm);
    char body[64];
    std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.00,,,,,1,05,,,,,,,", tm.tm_hour, tm.tm_min, tm.tm_sec);
    input += WithChecksum(body) + "\r\n";
  }
  const RunResult r = RunTool({"monitor", "--no-log", "--live", "--format", "tsv", "--leap", "0", "-"}, input);
  ASSERT_EQ(r.status, 1) << r.err;  // a live source's end
  const auto rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.utc);
    EXPECT_EQ(row.dateSource, "host");
    const double gps = std::stod(row.gps);
    EXPECT_LE(std::abs(gps - (static_cast<double>(now) - 315964800.0)), 12 * 3600.0 + 5);
    // The offset is the host clock against it, in milliseconds.
    EXPECT_NEAR(std::stod(row.offset), (static_cast<double>(now) - 315964800.0 - gps) * 1000.0, 5000.0);
  }
  EXPECT_NE(r.err.find("  offset GPGGA     4, median "), std::string::npos) << r.err;
}

TEST(KalderMonitor, ComplaintsStopAfterTenAndLinesCountCarriageReturns) {
  std::string input;
  for (int i = 0; i < 15; ++i) input += "$GPRMC,120000.00,A,,,,,,,010125,,,A*00\r";
  input += std::string("$GPRMC,120001.00,A,,,,,,,010125,,,A*60") + "\r";
  input += "$GPZDA,120002.00,01,01,2025,00,00\r";  // whole, without a checksum
  const RunResult r = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "18", "-"}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t shown = 0;
  for (const auto& line : Lines(r.err)) shown += line.find(": checksum error: ") != std::string::npos;
  EXPECT_EQ(shown, 10u);
  EXPECT_NE(r.err.find("kalder: further checksum errors are only counted\n"), std::string::npos);
  EXPECT_NE(r.err.find("kalder: line 10: checksum error"), std::string::npos);
  const auto summary = ParseSummary(r.err);
  EXPECT_EQ(summary.at("checksum errors"), "15");
  EXPECT_EQ(summary.at("no checksum"), "1");
  const auto rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].line, 16);
  EXPECT_EQ(rows[1].line, 17);
  EXPECT_EQ(rows[1].check, "nochecksum");
}

// The library reports no failed write; the tool looks at the file after each
// block's lines, and says so (faults_test.cpp: rotation, kinds; log_check_test.cpp:
// what befalls the file within a block).
TEST(KalderMonitor, ALostLogIsReported) {
  const std::string dir = TempDir("monitor_lost_log");
  {
    // A file-size limit of 4 KiB: the sample's log is ten times that.
    ToolProcess p({"monitor", "--format", "tsv", "--fresh", "--log", dir + "/small.log"}, "", "", false, [] {
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const RunResult r = p.Finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 425u) << "every row still printed";
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\n  log lost         \\d+ of \\d+ lines\n"))) << r.err;
    EXPECT_NE(r.err.find("kalder: " + dir + "/small.log did not receive every line logged"), std::string::npos);
    EXPECT_LE(ReadFile(dir + "/small.log").size(), 4096u);
  }
  // A device other than /dev/null is refused before the run.
  RunResult r = RunTool({"monitor", "--log", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalder: /dev/full: a terminal or other device; the log must be a regular file or /dev/null\n");
  // /dev/null, and a file that gets the lines, lose nothing.
  r = RunTool({"monitor", "--log", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunTool({"monitor", "--log", dir + "/whole.log"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("log lost"), std::string::npos);

  // A FIFO is refused at once instead of blocking or losing lines.
  const std::string fifo = dir + "/log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ToolProcess p({"monitor", "--log", fifo});
  r = p.Finish(20000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalder: " + fifo + ": a FIFO; the log must be a regular file or /dev/null\n");
}

TEST(KalderMonitor, OtherCharacterDevicesAreRead) {
  const RunResult r = RunTool({"monitor", "--no-log", "--baud", "9600", "/dev/null"});
  EXPECT_EQ(r.status, 1) << r.err;  // a device is live: its end is a failure
  EXPECT_EQ(ParseSummary(r.err).at("bytes read"), "0");
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: end of input \\(/dev/null\\)")));
}

}  // namespace
}  // namespace kalder_test

// CStatusLog as a host sees it: through the shared library's exported interface.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.h"

namespace {

using logtest::Capture;
using logtest::Captured;
using logtest::ReadFile;

// Every test gets a private object with its own file, standard error captured,
// and the hooks cleared before and after (they are process-wide).
class StatusLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    CStatusLog::ClearExternalLogFn();
    Capture::Reset();
    m_log = CStatusLog::CreateInstance();
    ASSERT_NE(m_log, nullptr);
  }
  void TearDown() override {
    CStatusLog::ClearExternalLogFn();
    CStatusLog::DeleteInstance(m_log);
  }

  void UseFile(bool append = true) { m_log->SetLogFile("test.log", m_dir.Path().c_str(), append); }
  std::string FileText() const { return ReadFile(m_dir.File("test.log")); }
  bool FileExists() const { return logtest::Exists(m_dir.File("test.log")); }

  // Checks the prefix of one line strictly and returns the message after it.
  static std::string MessageOf(const std::string& line) {
    if (line.size() < logtest::kPrefixLength) {
      ADD_FAILURE() << "line too short: \"" << line << "\"";
      return "";
    }
    const std::string prefix = line.substr(0, logtest::kPrefixLength);
    EXPECT_TRUE(logtest::IsLinePrefix(prefix)) << "prefix \"" << prefix << "\"";
    return line.substr(logtest::kPrefixLength);
  }

  logtest::TempDir m_dir;
  logtest::StderrCapture m_stderr;
  CStatusLog* m_log = nullptr;
};

TEST_F(StatusLogTest, LineIsPrefixThenMessageInFileAndOnConsole) {
  UseFile();
  EXPECT_TRUE(m_log->Log("fix %d, hdop %.1f, %s\n", 3, 0.9, "caf\xC3\xA9"));
  const std::string text = FileText();
  ASSERT_EQ(logtest::Lines(text).size(), 1u) << text;
  EXPECT_EQ(MessageOf(text), "fix 3, hdop 0.9, caf\xC3\xA9\n");
  // The first line measures from the object's construction: a few milliseconds.
  EXPECT_LT(std::stoi(text.substr(18, 7)), 100) << text;
  EXPECT_EQ(m_stderr.Text(), text);
}

TEST_F(StatusLogTest, NoNewlineIsAddedSoTwoLinesShareOnePhysicalLine) {
  UseFile();
  m_log->Log("first");
  m_log->Log("second\n");
  const std::string text = FileText();
  ASSERT_EQ(text.size(), 2 * logtest::kPrefixLength + 12) << text;
  EXPECT_EQ(MessageOf(text.substr(0, logtest::kPrefixLength + 5)), "first");
  EXPECT_EQ(MessageOf(text.substr(logtest::kPrefixLength + 5)), "second\n");
}

// Where the output of one Log call goes, for each combination of enabled flag and
// hooks. A data hook alone does not affect Log.
struct RouteCase {
  const char* name;
  bool enabled;
  bool textHook;
  bool dataHook;
  bool hookResult;
  bool toFile;
  bool toHook;
  bool result;
};

TEST_F(StatusLogTest, EnabledFlagAndHooksDecideWhereAMessageGoes) {
  const RouteCase cases[] = {
      {"disabled, no hook", false, false, false, true, false, false, true},
      {"enabled, no hook", true, false, false, true, true, false, true},
      {"disabled, text hook", false, true, false, true, false, true, true},
      {"enabled, text hook", true, true, false, true, false, true, true},
      {"text hook says false", true, true, false, false, false, true, false},
      {"disabled, data hook only", false, false, true, true, false, false, true},
      {"enabled, data hook only", true, false, true, false, true, false, true},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    logtest::TempDir dir;
    CStatusLog* log = CStatusLog::CreateInstance();
    ASSERT_NE(log, nullptr);
    log->SetLogFile("route.log", dir.Path().c_str(), false);
    log->Enable(c.enabled);
    Capture::Reset(c.hookResult);
    CStatusLog::SetExternLogFn(c.textHook ? &Capture::Text : nullptr,
                               c.dataHook ? &Capture::Data : nullptr);
    const std::string before = m_stderr.Text();
    EXPECT_EQ(log->Log("value %d\n", 7), c.result);
    CStatusLog::ClearExternalLogFn();
    const std::string file = ReadFile(dir.File("route.log"));
    const std::vector<Captured> calls = Capture::Take();
    if (c.toFile) {
      EXPECT_EQ(MessageOf(file), "value 7\n");
      EXPECT_EQ(m_stderr.Text(), before + file);
    } else {
      EXPECT_EQ(file, "");
      EXPECT_EQ(m_stderr.Text(), before);
    }
    if (c.toHook) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_FALSE(calls[0].dataHook);
      EXPECT_EQ(calls[0].log, log);
      EXPECT_EQ(calls[0].message, "value 7\n") << "the hook gets the bare message";
    } else {
      EXPECT_TRUE(calls.empty());
    }
    CStatusLog::DeleteInstance(log);
  }
}

TEST_F(StatusLogTest, EnableStopsAndResumesOutputWithTheSamePath) {
  UseFile();
  m_log->Log("one\n");
  m_log->Enable(false);
  EXPECT_TRUE(m_log->Log("hidden\n"));
  m_log->Enable(true);
  m_log->Log("two\n");
  const std::vector<std::string> lines = logtest::Lines(FileText());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[0]), "one\n");
  EXPECT_EQ(MessageOf(lines[1]), "two\n");
  EXPECT_EQ(m_stderr.Text(), FileText());
}

TEST_F(StatusLogTest, EnabledWithoutAFileWritesToTheConsoleOnly) {
  m_log->Enable(true);
  EXPECT_TRUE(m_log->Log("console only\n"));
  EXPECT_EQ(MessageOf(m_stderr.Text()), "console only\n");
}

TEST_F(StatusLogTest, AFileThatCannotBeWrittenLeavesTheConsoleLineAndTrue) {
  const std::string missing = m_dir.File("no/such/dir");
  struct {
    const char* fileName;
    const char* directory;
  } const cases[] = {{"full", "/dev"}, {"x.log", missing.c_str()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    CStatusLog* log = CStatusLog::CreateInstance();
    const std::string before = m_stderr.Text();
    log->SetLogFile(c.fileName, c.directory, false);
    EXPECT_TRUE(log->Log("kept on the console\n"));
    EXPECT_EQ(MessageOf(m_stderr.Text().substr(before.size())), "kept on the console\n");
    CStatusLog::DeleteInstance(log);
  }
  EXPECT_FALSE(logtest::Exists(m_dir.File("no")));
}

TEST_F(StatusLogTest, SetLogFileAppendOrEmpty) {
  logtest::WriteFile(m_dir.File("test.log"), "kept\n");
  UseFile(true);
  EXPECT_EQ(FileText(), "kept\n");
  m_log->Log("added\n");
  EXPECT_EQ(FileText().substr(0, 5), "kept\n");
  EXPECT_EQ(MessageOf(FileText().substr(5)), "added\n");

  CStatusLog* other = CStatusLog::CreateInstance();
  other->SetLogFile("test.log", m_dir.Path().c_str(), false);
  EXPECT_EQ(FileText(), "") << "emptied at once, before any line";
  CStatusLog::DeleteInstance(other);
}

TEST_F(StatusLogTest, InvalidSetLogFileArgumentsChangeNothing) {
  const char* const dir = m_dir.Path().c_str();
  struct {
    const char* fileName;
    const char* directory;
  } const cases[] = {{"", dir}, {"x.log", ""}, {nullptr, dir}, {"x.log", nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    m_log->SetLogFile(c.fileName, c.directory, false);
  }
  EXPECT_TRUE(m_log->Log("still disabled\n"));
  EXPECT_EQ(m_stderr.Text(), "");
  // An enabled object keeps its flag and its path as well.
  UseFile();
  for (const auto& c : cases) {
    m_log->SetLogFile(c.fileName, c.directory, false);
  }
  m_log->Log("same file\n");
  EXPECT_EQ(MessageOf(FileText()), "same file\n");
  EXPECT_FALSE(logtest::Exists(m_dir.File("x.log")));
}

TEST_F(StatusLogTest, MessageOf2999IsWholeAndOf3000IsEmptyAfterThePrefix) {
  UseFile();
  const std::string m2999(2999, 'm');
  m_log->Log("%s", m2999.c_str());
  m_log->Log("%s", (m2999 + "m").c_str());
  m_log->Log("%s", std::string(100000, 'm').c_str());
  const std::string text = FileText();
  ASSERT_EQ(text.size(), 3 * logtest::kPrefixLength + 2999) << "cut or lost";
  EXPECT_EQ(MessageOf(text.substr(0, logtest::kPrefixLength + 2999)), m2999);
  EXPECT_EQ(MessageOf(text.substr(logtest::kPrefixLength + 2999, logtest::kPrefixLength)), "");
  EXPECT_EQ(MessageOf(text.substr(2 * logtest::kPrefixLength + 2999)), "");
  // The console gets the same bytes (a line of 3028 characters cut to 2999).
  const std::string console = m_stderr.Text();
  EXPECT_EQ(console, text.substr(0, 2999) + text.substr(logtest::kPrefixLength + 2999));
}

// A message too long to keep is empty, but a line of the caller's that ended
// with a newline still ends with one: the next line starts a line of its own,
// in the file and on the console. The console's cut keeps a final newline too.
TEST_F(StatusLogTest, OverLongAndCutLinesStillEndTheirLine) {
  UseFile();
  const std::string m3000(3000, 'm');
  m_log->Log("%s\n", m3000.c_str());
  m_log->Log("next\n");
  const std::string hex(2998, 'h');  // as long as the longest hex dump message
  m_log->Log("%s\n", hex.c_str());
  const std::vector<std::string> lines = logtest::Lines(FileText());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(logtest::kPrefixLength), "\n");
  EXPECT_EQ(lines[1].substr(logtest::kPrefixLength), "next\n");
  EXPECT_EQ(lines[2].substr(logtest::kPrefixLength), hex + "\n");
  const std::vector<std::string> console = logtest::Lines(m_stderr.Text());
  ASSERT_EQ(console.size(), 3u);
  EXPECT_EQ(console[0], lines[0]);
  EXPECT_EQ(console[1], lines[1]);
  EXPECT_EQ(console[2], lines[2].substr(0, 2998) + "\n") << "cut at 2999 with the newline";
}

TEST_F(StatusLogTest, NullFormatLogsAnEmptyMessage) {
  UseFile();
  CStatusLog::SetExternLogFn(&Capture::Text, nullptr);
  EXPECT_TRUE(m_log->Log(nullptr));
  CStatusLog::ClearExternalLogFn();
  EXPECT_TRUE(m_log->Log(nullptr));
  const std::vector<Captured> calls = Capture::Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message, "");
  EXPECT_EQ(MessageOf(FileText()), "");
}

TEST_F(StatusLogTest, HooksAreSharedByEveryObject) {
  CStatusLog* a = CStatusLog::CreateInstance();
  CStatusLog* b = CStatusLog::CreateInstance();
  CStatusLog* shared = CStatusLog::GetHandle();
  CStatusLog::SetExternLogFn(&Capture::Text, &Capture::Data);
  a->Log("from a");
  b->Log("from b");
  shared->Log("from shared");
  const unsigned char bytes[] = {1, 2};
  EXPECT_TRUE(b->LogData(false, bytes, 2, true));
  const std::vector<Captured> calls = Capture::Take();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].log, a);
  EXPECT_EQ(calls[0].message, "from a");
  EXPECT_EQ(calls[1].log, b);
  EXPECT_EQ(calls[2].log, shared);
  EXPECT_EQ(calls[3].log, b);
  EXPECT_TRUE(calls[3].dataHook);
  CStatusLog::DeleteInstance(a);
  CStatusLog::DeleteInstance(b);
}

TEST_F(StatusLogTest, ElapsedTimeStandsStillWhileATextHookTakesTheMessages) {
  UseFile();
  m_log->Log("before\n");
  CStatusLog::SetExternLogFn(&Capture::Text, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  m_log->Log("to the hook\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  CStatusLog::ClearExternalLogFn();
  m_log->Log("after\n");
  const std::vector<std::string> lines = logtest::Lines(FileText());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[1]), "after\n");
  // Measured from "before", the last line written, not from the hooked message.
  const int elapsed = std::stoi(lines[1].substr(18, 7));
  EXPECT_GE(elapsed, 300) << lines[1];
  Capture::Take();
}

bool ThrowingTextHook(CStatusLog*, const char*) { throw std::runtime_error("host bug"); }
bool ThrowingDataHook(CStatusLog*, bool, const unsigned char*, int, bool) { throw 42; }

TEST_F(StatusLogTest, AHookThatThrowsMakesTheCallReturnFalseAndReleasesTheLock) {
#if defined(_WIN32) && !defined(_WIN64)
  // 32-bit x86 Windows unwinds by DWARF tables, which each module's static
  // runtime registers with itself only: a host's exception cannot pass through
  // Kalder.dll's frames (README, Windows).
  GTEST_SKIP() << "32-bit Windows: an exception cannot cross into Kalder.dll";
#endif
  UseFile();
  CStatusLog::SetExternLogFn(&ThrowingTextHook, &ThrowingDataHook);
  EXPECT_FALSE(m_log->Log("lost"));
  const unsigned char byte = 0x24;
  EXPECT_FALSE(m_log->LogData(true, &byte, 1, true));
  CStatusLog::ClearExternalLogFn();
  // Another thread can still take the object's lock.
  bool result = false;
  std::thread other([&] { result = m_log->Log("after\n"); });
  other.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(MessageOf(FileText()), "after\n");
}

// A hook that logs again through the same object while it runs.
std::vector<std::string> g_seenByOuterHook;
int g_depth = 0;
bool NestingHook(CStatusLog* log, const char* message) {
  ++g_depth;
  if (g_depth == 1) {
    const std::string before = message;
    log->Log("inner message that is longer than the outer one %d", 2);
    g_seenByOuterHook.push_back(before);
    g_seenByOuterHook.push_back(message);
  }
  --g_depth;
  return true;
}

TEST_F(StatusLogTest, TextHookMayLogAgainAndItsMessageStaysAsItWas) {
  CStatusLog::SetExternLogFn(&NestingHook, nullptr);
  g_seenByOuterHook.clear();
  EXPECT_TRUE(m_log->Log("outer %d", 1));
  CStatusLog::ClearExternalLogFn();
  ASSERT_EQ(g_seenByOuterHook.size(), 2u);
  EXPECT_EQ(g_seenByOuterHook[0], "outer 1");
  EXPECT_EQ(g_seenByOuterHook[1], "outer 1") << "the nested call changed the outer message";
}

// ---- serial traffic ------------------------------------------------------------

constexpr int kWhole = INT_MIN;

struct DumpCase {
  const char* name;
  bool port1;
  std::string bytes;
  int length;  // kWhole: bytes.size()
  bool hex;
  std::vector<std::string> messages;
};

TEST_F(StatusLogTest, SerialBlocksBecomeTaggedHexOrTextMessages) {
  const std::string k997(997, '\xAB');
  std::string hex997 = "<COM1>";
  for (int i = 0; i < 997; ++i) hex997 += "AB ";
  hex997 += "\n";
  const std::string t2985(2985, 't');
  const DumpCase cases[] = {
      {"hex", true, "\x24\x47\x0D\x0A", kWhole, true, {"<COM1>24 47 0D 0A \n"}},
      {"hex all digits", false, "\x01\x23\x45\x67\x89\xAB\xCD\xEF", kWhole, true,
       {"<COM2>01 23 45 67 89 AB CD EF \n"}},
      {"hex, no bytes", false, "", 0, true, {"<COM2>\n"}},
      {"hex, negative length", true, "abc", -3, true, {"<COM1>\n"}},
      {"text", true, "ABC", kWhole, false, {"<COM1><ASCII>ABC\n"}},
      {"text, no bytes", false, "", 0, false, {"<COM2><ASCII>\n"}},
      {"text ends at a zero byte", true, std::string("AB\0CD", 5), kWhole, false,
       {"<COM1><ASCII>AB\n"}},
      {"text with line ends", false, "$GPGGA,1*2E\r\n", kWhole, false,
       {"<COM2><ASCII>$GPGGA,1*2E\r\n\n"}},
      {"hex 997 bytes fit one message", true, k997, kWhole, true, {hex997}},
      {"text 2985 bytes fit one message", true, t2985, kWhole, false,
       {"<COM1><ASCII>" + t2985 + "\n"}},
      {"length shorter than the data", true, "ABCDEF", 2, false, {"<COM1><ASCII>AB\n"}},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    CStatusLog::SetExternLogFn(&Capture::Text, nullptr);
    const int length = c.length == kWhole ? static_cast<int>(c.bytes.size()) : c.length;
    EXPECT_TRUE(m_log->LogData(c.port1, reinterpret_cast<const unsigned char*>(c.bytes.data()),
                               length, c.hex));
    std::vector<std::string> messages;
    for (const Captured& call : Capture::Take()) messages.push_back(call.message);
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(StatusLogTest, LongBlocksAreSplitIntoWholeTaggedLinesInOrder) {
  std::string block;
  for (int i = 0; i < 7000; ++i) block += static_cast<char>('a' + i % 26);
  const auto* data = reinterpret_cast<const unsigned char*>(block.data());
  UseFile();
  EXPECT_TRUE(m_log->LogData(false, data, 2500, true));  // 997 + 997 + 506 bytes
  EXPECT_TRUE(m_log->LogData(true, data, 7000, false));  // 2985 + 2985 + 1030 bytes
  const std::vector<std::string> lines = logtest::Lines(FileText());
  ASSERT_EQ(lines.size(), 6u);
  const std::size_t hexCounts[] = {997, 997, 506};
  std::string hexBytes;
  for (int i = 0; i < 3; ++i) {
    const std::string message = MessageOf(lines[i]);
    ASSERT_EQ(message.size(), 6 + 3 * hexCounts[i] + 1) << i;
    EXPECT_EQ(message.substr(0, 6), "<COM2>");
    EXPECT_EQ(message.back(), '\n');
    for (std::size_t k = 6; k + 3 <= message.size(); k += 3) {
      EXPECT_EQ(message[k + 2], ' ');
      hexBytes += static_cast<char>(std::stoi(message.substr(k, 2), nullptr, 16));
    }
  }
  EXPECT_EQ(hexBytes, block.substr(0, 2500));
  const std::size_t textCounts[] = {2985, 2985, 1030};
  std::string textBytes;
  for (int i = 0; i < 3; ++i) {
    const std::string message = MessageOf(lines[3 + i]);
    ASSERT_EQ(message.size(), 14 + textCounts[i]) << i;
    EXPECT_EQ(message.substr(0, 13), "<COM1><ASCII>");
    EXPECT_EQ(message.back(), '\n');
    textBytes += message.substr(13, textCounts[i]);
  }
  EXPECT_EQ(textBytes, block);
}

TEST_F(StatusLogTest, NullDataCountsAsNoBytes) {
  CStatusLog::SetExternLogFn(&Capture::Text, nullptr);
  EXPECT_TRUE(m_log->LogData(true, nullptr, 100, true));
  EXPECT_TRUE(m_log->LogData(false, nullptr, 100, false));
  const std::vector<Captured> calls = Capture::Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, "<COM1>\n");
  EXPECT_EQ(calls[1].message, "<COM2><ASCII>\n");
}

TEST_F(StatusLogTest, DataHookGetsTheArgumentsUnchangedEvenWhenDisabled) {
  const unsigned char bytes[] = {0x24, 0x00, 0x47};
  for (const bool result : {true, false}) {
    Capture::Reset(result);
    CStatusLog::SetExternLogFn(&Capture::Text, &Capture::Data);
    EXPECT_EQ(m_log->LogData(false, bytes, 3, false), result);
    EXPECT_EQ(m_log->LogData(true, nullptr, -4, true), result);
    const std::vector<Captured> calls = Capture::Take();
    ASSERT_EQ(calls.size(), 2u) << "the text hook must not see the block";
    EXPECT_TRUE(calls[0].dataHook);
    EXPECT_EQ(calls[0].log, m_log);
    EXPECT_FALSE(calls[0].port1);
    EXPECT_EQ(calls[0].message, std::string("\x24\x00\x47", 3));
    EXPECT_EQ(calls[0].length, 3);
    EXPECT_FALSE(calls[0].hex);
    EXPECT_TRUE(calls[1].port1);
    EXPECT_EQ(calls[1].length, -4);
    EXPECT_TRUE(calls[1].hex);
  }
  CStatusLog::ClearExternalLogFn();
  EXPECT_EQ(m_stderr.Text(), "");
}

TEST_F(StatusLogTest, TextHookGetsTheDumpAndLogDataStillReturnsTrue) {
  Capture::Reset(false);
  CStatusLog::SetExternLogFn(&Capture::Text, nullptr);
  const unsigned char bytes[] = {0x0D, 0x0A};
  EXPECT_TRUE(m_log->LogData(true, bytes, 2, true));
  const std::vector<Captured> calls = Capture::Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message, "<COM1>0D 0A \n");
}

// ---- handles -------------------------------------------------------------------

TEST(StatusLogHandle, SharedObjectIsOneAndLivesOn) {
  CStatusLog* first = CStatusLog::GetHandle();
  ASSERT_NE(first, nullptr);
  CStatusLog::DelHandle();
  EXPECT_EQ(CStatusLog::GetHandle(), first);
  CStatusLog::DeleteInstance(first);  // not the host's to delete: ignored
  EXPECT_EQ(CStatusLog::GetHandle(), first);
  first->Enable(false);
  EXPECT_TRUE(first->Log("still alive"));
  CStatusLog::DeleteInstance(nullptr);
}

TEST(StatusLogHandle, PrivateObjectsHaveTheirOwnFilesAndFlags) {
  logtest::TempDir dir;
  logtest::StderrCapture err;
  CStatusLog* a = CStatusLog::CreateInstance();
  CStatusLog* b = CStatusLog::CreateInstance();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a, CStatusLog::GetHandle());
  a->SetLogFile("a.log", dir.Path().c_str(), false);
  b->SetLogFile("b.log", dir.Path().c_str(), false);
  b->Enable(false);
  a->Log("to a\n");
  b->Log("to b\n");
  EXPECT_NE(ReadFile(dir.File("a.log")).find("to a\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir.File("b.log")), "");
  CStatusLog::DeleteInstance(a);
  CStatusLog::DeleteInstance(b);
}

}  // namespace

// Binary frames in the scanner's stream: the checks that tell a frame from bytes
// that only begin like one, NMEA mixed with frames wherever they may stand (the
// same sentences and complaints as the stream with its good frames cut out, in
// blocks of every size), and the real u-blox captures.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "gps/frames.h"
#include "gps/scanner.h"
#include "tool_process.h"
#include "ubx_reference.h"

namespace kalder_test {
namespace {

using namespace kalder_tool;

// Real frames from the captures, and two made for the test (their sums worked
// out apart from the host's code). Each holds bytes that would mean something
// as text: "$" (24), CR (0D), LF (0A), "*" (2A).
const std::string kTimTp = HexBytes(  // u-blox-m8t-time.log at 16256: TIM-TP
    "b5 62 0d 01 10 00 68 24 2e 0e 00 00 00 00 10 20 00 00 62 08 0b 0f 9a 32");
const std::string kTimeGps = HexBytes(  // ublox-glo.log at 12698: NAV-TIMEGPS
    "b5 62 01 20 10 00 d0 7d a4 12 0d 24 00 00 dc 08 12 03 ff ff ff ff 5a 7a");
const std::string kLf = HexBytes("b5 62 01 61 04 00 c8 25 a5 12 0a b2");  // ublox-glo.log at 36980: NAV-EOE
const std::string kRtcm = HexBytes("d3 00 05 24 47 50 0a 2a 5e d6 1e");     // payload "$GP\n*"
// NAV-TIMEGPS's header, a sentence as its payload, and the sum that payload
// would have (2F 38) spoilt: a bad frame whose bytes are text.
const std::string kBadWithSentence = HexBytes("b5 62 01 20 10 00") + "$GPZDA,1200*4\r\n" + std::string(1, '\0') +
                                     HexBytes("2f 39");

const std::string kRmc = "$GPRMC,120000.00,A,4722.7,N,00832.9,E,0.0,,100314,,,A*70";
const std::string kGga = "$GPGGA,120000.00,4722.7,N,00832.9,E,1,08,0.9,450.0,M,48.0,M,,*67";
const std::string kZda = "$GPZDA,120000.00,10,03,2014,,*60";

TEST(FrameChecks, SumsAndVerdicts) {
  // A poll for NAV-TIMEGPS, B5 62 01 20 00 00 21 64, by hand: CK_A 01+20 = 21,
  // CK_B 01+21+21+21 = 64.
  const unsigned char poll[] = {0x01, 0x20, 0x00, 0x00};
  EXPECT_EQ(UbxChecksum(poll, 4), 0x6421);
  const unsigned char empty[] = {0xD3, 0x00, 0x00};  // the empty RTCM 3 frame D3 00 00 47 EA 4B
  EXPECT_EQ(Crc24q(empty, 3), 0x47EA4Bu);

  std::string flipped = kTimeGps;
  flipped[10] ^= 0x01;
  std::string rtcmFlipped = kRtcm;
  rtcmFlipped[4] ^= 0x40;
  const struct {
    const char* name;
    std::string bytes;
    FrameVerdict::Result result;
    std::size_t size;
  } kCases[] = {
      {"UBX whole", kTimeGps, FrameVerdict::Good, 24},
      {"UBX and more", kTimeGps + "$GP", FrameVerdict::Good, 24},
      {"UBX, a payload bit flipped", flipped, FrameVerdict::Bad, 24},
      {"UBX sync alone", "\xB5", FrameVerdict::More, 2},
      {"UBX header cut", kTimeGps.substr(0, 5), FrameVerdict::More, 6},
      {"UBX payload cut", kTimeGps.substr(0, 23), FrameVerdict::More, 24},
      {"B5 then no 62", "\xB5\x63\x01\x20\x00\x00\x00\x00", FrameVerdict::NotFrame, 1},
      {"UBX length 8193", HexBytes("b5 62 01 20 01 20"), FrameVerdict::NotFrame, 1},
      {"RTCM 3 whole", kRtcm, FrameVerdict::Good, 11},
      {"RTCM 3 empty", HexBytes("d3 00 00 47 ea 4b"), FrameVerdict::Good, 6},
      {"RTCM 3, a payload bit flipped", rtcmFlipped, FrameVerdict::Bad, 11},
      {"RTCM 3 reserved bits set", HexBytes("d3 04 00 47 ea 4b"), FrameVerdict::NotFrame, 1},
      {"RTCM 3 length cut", HexBytes("d3 00"), FrameVerdict::More, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const FrameVerdict v = ExamineFrame(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(v.result, c.result);
    EXPECT_EQ(v.size, c.size);
  }
}

struct Found {
  std::string text;
  std::int64_t line;
  SentenceStatus status;
  bool operator==(const Found& o) const { return text == o.text && line == o.line && status == o.status; }
};

struct Collector {
  std::vector<Found> sentences;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> places;  // begin, end
  std::vector<std::pair<std::uint64_t, std::string>> frames;  // offset, bytes
  std::string stream;  // the bytes fed, to check each sentence's place in them
  void OnSentence(const ScannedSentence& s) {
    sentences.push_back({std::string(s.text), s.line, s.status});
    places.emplace_back(s.begin, s.end);
    EXPECT_EQ(stream[s.begin], '$');
    if (s.end - s.begin == s.text.size()) {
      EXPECT_EQ(stream.substr(s.begin, s.text.size()), s.text);
    }
  }
  void OnFrame(const ScannedFrame& f) { frames.emplace_back(f.begin, std::string(f.bytes)); }
};

struct Scanned {
  Collector found;
  std::uint64_t ignored = 0, ubx = 0, badUbx = 0, rtcm = 0, badRtcm = 0;
};

Scanned Scan(const std::string& stream, std::size_t block) {
  Scanned s;
  s.found.stream = stream;
  SentenceScanner<Collector> scanner(s.found);
  for (std::size_t at = 0; at < stream.size(); at += block) {
    scanner.Feed(stream.data() + at, std::min(block, stream.size() - at));
  }
  scanner.Finish();
  s.ignored = scanner.IgnoredBytes();
  s.ubx = scanner.Frames(FrameKind::Ubx);
  s.badUbx = scanner.BadFrames(FrameKind::Ubx);
  s.rtcm = scanner.Frames(FrameKind::Rtcm3);
  s.badRtcm = scanner.BadFrames(FrameKind::Rtcm3);
  return s;
}

// One letter a sentence: G good, N without checksum, B bad checksum, T truncated.
std::string Statuses(const std::vector<Found>& sentences) {
  std::string out;
  for (const Found& f : sentences) out += "GBNT"[static_cast<int>(f.status)];
  return out;
}

struct Piece {
  std::string bytes;
  bool cut;  // a good frame, which the stream without frames leaves out
};

struct MixedCase {
  const char* name;
  std::vector<Piece> pieces;
  const char* statuses;  // of the stream's sentences
  std::uint64_t ubx, badUbx, rtcm;
};

// NMEA mixed with frames wherever they may stand.
std::vector<MixedCase> MixedCases() {
  const auto text = [](const std::string& s) { return Piece{s, false}; };
  const auto frame = [](const std::string& s) { return Piece{s, true}; };
  return {
      {"frames between lines", {text(kRmc + "\r\n"), frame(kTimTp), frame(kRtcm), text(kGga + "\r\n")}, "GG", 1, 0, 1},
      {"a frame glued to a sentence", {text(kRmc), frame(kTimeGps), text("\r\n" + kGga + "\r\n")}, "GG", 1, 0, 0},
      {"a frame between CR and LF", {text(kRmc + "\r"), frame(kLf), text("\n" + kZda + "\r\n")}, "GG", 1, 0, 0},
      {"a frame inside a sentence", {text(kRmc.substr(0, 12)), frame(kTimTp), text(kRmc.substr(12) + "\r\n")}, "G", 1, 0, 0},
      {"a frame after a lone $", {text("$"), frame(kRtcm), text(kGga.substr(1) + "\n")}, "G", 0, 0, 1},
      {"a frame before the line end of a sentence without checksum",
       {text("$POLYN,TIME"), frame(kTimeGps), text("\r\n")}, "N", 1, 0, 0},
      {"frames in a comment and in an overlong line",
       {text("# note"), frame(kTimeGps), text(" more\n$GPTXT," + std::string(220, 'x')), frame(kLf),
        text("yyy\r\n" + kZda + "\r\n")},
       "TG", 2, 0, 0},
      // A bad frame is no frame: its bytes are text, a sentence in them too.
      {"a bad frame", {text(kRmc + "\r\n"), text(kBadWithSentence), text(kGga + "\r\n")}, "GTG", 0, 1, 0},
      // A frame cut short (a reset) whose length runs over the next good frame:
      // its "$" begins a sentence cut off by the next control byte.
      {"a cut frame and a good one", {text(kTimTp.substr(0, 10)), frame(kTimeGps), text(kZda + "\n")}, "TG", 1, 1, 0},
      {"frames back to back, a sentence after", {frame(kLf), frame(kTimTp), frame(kRtcm), frame(kLf), text(kZda)},
       "G", 3, 0, 1},
      // The captures end so: a frame the input cuts short, its "$" then text.
      {"a frame cut by the end", {text(kRmc + "\r\n"), text(kTimeGps.substr(0, 13))}, "GT", 0, 1, 0},
  };
}

TEST(FramedStream, TextIsTheStreamWithItsGoodFramesCutOut) {
  for (const auto& c : MixedCases()) {
    SCOPED_TRACE(c.name);
    std::string stream, cut;
    std::vector<std::pair<std::uint64_t, std::string>> frames;
    for (const Piece& p : c.pieces) {
      if (p.cut) frames.emplace_back(stream.size(), p.bytes);
      stream += p.bytes;
      if (!p.cut) cut += p.bytes;
    }
    const Scanned plain = Scan(cut, cut.size());
    EXPECT_EQ(Statuses(plain.found.sentences), c.statuses);
    EXPECT_EQ(plain.ubx + plain.rtcm, 0u);
    for (std::size_t block = 1; block <= stream.size(); ++block) {
      SCOPED_TRACE("blocks of " + std::to_string(block));
      const Scanned mixed = Scan(stream, block);
      EXPECT_TRUE(mixed.found.sentences == plain.found.sentences);
      EXPECT_EQ(mixed.ignored, plain.ignored);
      EXPECT_EQ(mixed.found.frames, frames);
      // Each sentence's bytes in the stream, less the frames among them, are its text.
      for (std::size_t k = 0; k < mixed.found.sentences.size(); ++k) {
        const auto [begin, end] = mixed.found.places[k];
        std::string bytes;
        for (std::uint64_t at = begin; at < end;) {
          bool inFrame = false;
          for (const auto& f : frames) {
            if (at == f.first) {
              at += f.second.size();
              inFrame = true;
            }
          }
          if (!inFrame) bytes.push_back(stream[at++]);
        }
        EXPECT_EQ(bytes, mixed.found.sentences[k].text);
        for (const auto& f : frames) EXPECT_FALSE(end > f.first && end <= f.first + f.second.size()) << k;
      }
      EXPECT_EQ(mixed.ubx, c.ubx);
      EXPECT_EQ(mixed.badUbx, c.badUbx);
      EXPECT_EQ(mixed.rtcm, c.rtcm);
      EXPECT_EQ(mixed.badRtcm, 0u);
    }
  }
}

// The same through kalder monitor: the NMEA rows (but their byte offsets) and the
// complaints of the stream with its frames cut out, and the frames counted.
TEST(FramedStream, MonitorReadsTheSentencesAsWithTheFramesCut) {
  const auto nmeaRows = [](const std::string& out) {
    std::string rows;
    for (const auto& line : Lines(out)) {
      auto f = Tabs(line);
      if (f.size() < 16 || f[1].compare(0, 4, "UBX-") == 0) continue;
      f[13].clear();  // the offset, which the frames move
      for (const auto& field : f) rows += field + "\t";
      rows += "\n";
    }
    return rows;
  };
  const auto complaints = [](const std::string& err) {
    std::string lines;
    for (const auto& line : Lines(err)) {
      if (line.compare(0, 13, "kalder: line ") == 0) lines += line + "\n";
    }
    return lines;
  };
  for (const auto& c : MixedCases()) {
    SCOPED_TRACE(c.name);
    std::string stream, cut;
    for (const Piece& p : c.pieces) {
      stream += p.bytes;
      if (!p.cut) cut += p.bytes;
    }
    const std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv", "--leap", "16",
                                           "--date", "2014-03-10", "-"};
    const RunResult mixed = RunTool(args, stream), plain = RunTool(args, cut);
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(nmeaRows(mixed.out), nmeaRows(plain.out));
    if (std::string(c.statuses).find('G') != std::string::npos) {
      EXPECT_NE(nmeaRows(plain.out), "");
    }
    EXPECT_EQ(complaints(mixed.err), complaints(plain.err));
    EXPECT_NE(mixed.err.find("  ubx frames       " + std::to_string(c.ubx) + "\n"), std::string::npos) << mixed.err;
    EXPECT_NE(mixed.err.find("  ubx checksum errors  " + std::to_string(c.badUbx) + "\n"), std::string::npos);
    EXPECT_NE(mixed.err.find("  rtcm3 frames     " + std::to_string(c.rtcm) + "\n"), std::string::npos);
  }
}

std::string UbxDir() {
  return SharedDir() + "/ubx";
}

// The frame counts the captures' README gives (the bad ones: a frame the end of
// the file cuts short), which the reference reader finds too.
TEST(FramedStream, EveryCaptureAsTheReferenceReadsIt) {
  struct stat st {};
  if (::stat(UbxDir().c_str(), &st) != 0) GTEST_SKIP() << "no u-blox captures at " << UbxDir();
  const struct {
    const char* name;
    std::uint64_t ubx, badUbx, rtcm, badRtcm;
  } kCaptures[] = {
      {"u-blox-m8t-time.log", 1511, 1, 0, 0},
      {"ublox-zed-f9t-ubx_nmea_l5.log", 83, 0, 0, 0},
      {"ublox-glo.log", 2982, 0, 0, 0},
      {"ublox-zed-f9t-rtcm3.log", 136, 0, 182, 1},
      {"ublox-neo-m8t.log", 242, 1, 0, 0},
  };
  for (const auto& c : kCaptures) {
    SCOPED_TRACE(c.name);
    const std::string data = ReadFile(UbxDir() + "/" + c.name);
    ASSERT_FALSE(data.empty());
    const ReferenceScan reference = ReferenceFrames(data);
    std::uint64_t referenceUbx = 0;
    for (const auto& f : reference.frames) referenceUbx += f.ubx ? 1 : 0;
    EXPECT_EQ(referenceUbx, c.ubx);
    EXPECT_EQ(reference.frames.size() - referenceUbx, c.rtcm);
    EXPECT_EQ(reference.badUbx, c.badUbx);
    EXPECT_EQ(reference.badRtcm3, c.badRtcm);

    const Scanned plain = Scan(reference.text, reference.text.size());
    for (std::size_t block : {data.size(), std::size_t{1}, std::size_t{13}, std::size_t{4096}}) {
      SCOPED_TRACE("blocks of " + std::to_string(block));
      const Scanned mixed = Scan(data, block);
      EXPECT_EQ(mixed.ubx, c.ubx);
      EXPECT_EQ(mixed.badUbx, c.badUbx);
      EXPECT_EQ(mixed.rtcm, c.rtcm);
      EXPECT_EQ(mixed.badRtcm, c.badRtcm);
      ASSERT_EQ(mixed.found.frames.size(), reference.frames.size());
      for (std::size_t i = 0; i < reference.frames.size(); ++i) {
        ASSERT_EQ(mixed.found.frames[i].first, reference.frames[i].offset) << i;
        ASSERT_EQ(mixed.found.frames[i].second, reference.frames[i].bytes) << i;
      }
      EXPECT_TRUE(mixed.found.sentences == plain.found.sentences);
      EXPECT_EQ(mixed.ignored, plain.ignored);
      for (const Found& s : mixed.found.sentences) EXPECT_NE(s.status, SentenceStatus::Truncated) << s.text;
    }
  }
}

}  // namespace
}  // namespace kalder_test

// Finding the NMEA 0183 sentences and the binary frames of a receiver's byte
// stream. u-blox receivers mix UBX frames with their sentences, and RTCM 3
// correction frames can come on the same line; all three are told apart by
// their first bytes and checked by their own checksums (gps/frames.h).
//
// Binary frames. A UBX sync (B5 62) or an RTCM 3 preamble (D3 and six zero bits)
// begins a frame candidate; once its length and check are read it is either a
// good frame, handed to sink.OnFrame(const ScannedFrame&) whole, or a bad one: its
// first byte is then taken as a byte of text and the scan goes on from the byte
// after it, so a frame cut short (a receiver's reset, a capture that began in
// one) costs nothing that follows it. A sync whose UBX length exceeds
// kUbxMaxPayload begins no frame.
//
// Text. What good frames leave is the text stream: the sentences, their line
// numbers, the complaints and the ignored bytes are exactly those of the same
// stream with its good frames cut out. No byte of a good frame is taken for
// text, and none ends a line; a sentence with a frame inside it continues after
// the frame (then its bytes are not contiguous in the stream: end - begin is
// more than its text's size). Offsets count every byte of the stream.
//
// Every "$" begins a sentence, where it stands in its line, so a sentence glued to
// the one before it (a receiver's line run into the next after a cold boot) is
// found like any other. What real streams also hold is handled here rather than
// by the caller:
//   - LF, CRLF or bare CR line ends (a CR, or an LF not after a CR, ends a line);
//   - bytes that are no sentence (comments, the tail of a sentence the capture
//     began in, binary noise, NUL bytes): skipped, and counted;
//   - a sentence ended by its line end without "*hh": accepted as sent without a
//     checksum (some receivers' proprietary sentences are);
//   - a sentence cut off (a control or non-ASCII byte, the end of the input, the
//     next "$" before "*hh", or "*" and less than two hexadecimal digits before
//     the line end): reported as truncated;
//   - a sentence longer than kMaxSentence bytes: reported as truncated at that
//     length, the rest of its line skipped.
#ifndef KALDER_TOOL_GPS_SCANNER_H
#define KALDER_TOOL_GPS_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "gps/frames.h"
#include "gps/sentence.h"

namespace kalder_tool {
namespace scanner_detail {

constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;  // 0x0101...01

// The top bit of each byte of w that ends a run of sentence bytes: below 0x20
// (line ends, control bytes), above 0x7E (which the sync bytes of binary frames
// are), or "$"; zero when none does. Exact as a yes or no for every word: while
// no byte is above 0x7F no addition carries into the next byte, and a byte above
// 0x7F is marked by its own top bit whatever the others show.
constexpr std::uint64_t RunEnds(std::uint64_t w) {
  const std::uint64_t dollar = w ^ (kOnes * '$');
  return (w | (w + kOnes) | ~(w + kOnes * 0x60) | ((dollar - kOnes) & ~dollar)) & (kOnes * 0x80);
}

// The XOR of the eight bytes of w.
constexpr unsigned FoldXor(std::uint64_t w) {
  w ^= w >> 32;
  w ^= w >> 16;
  w ^= w >> 8;
  return static_cast<unsigned>(w & 0xFF);
}

}  // namespace scanner_detail

struct ScannedSentence {
  std::string_view text;    // from "$" to the last byte before its end; valid in the callback
  std::int64_t line;        // 1-based line of the text stream where it began
  std::uint64_t begin;      // stream offset of its "$"
  std::uint64_t end;        // stream offset of the byte after its last
  std::uint64_t lineBegin;  // stream offset of the first byte of that line
  SentenceStatus status;
  std::int64_t stamp;       // the Feed() stamp of the block that brought its last byte
  std::int64_t firstStamp;  // and of the block that brought its "$"
};

struct ScannedFrame {
  FrameKind kind;
  std::string_view bytes;   // the whole frame, sync to check; valid in the callback
  std::uint64_t begin;      // stream offset of its first byte
  std::int64_t line;        // the line of the text stream it stands in
  std::int64_t stamp;       // the Feed() stamp of the block that brought its last byte
};

// Feed it bytes as they arrive, in blocks of any size; every completed sentence
// goes to sink.OnSentence(const ScannedSentence&) and every good frame to
// sink.OnFrame(const ScannedFrame&) at once, in the order they end. Finish() at
// the end of input completes a sentence or frame still open. Sentences and
// frames wholly inside one block are handed on as views into it, never copied.
template <class Sink>
class SentenceScanner {
public:
  static constexpr std::size_t kMaxSentence = 200;  // NMEA says 82; real receivers exceed it

  explicit SentenceScanner(Sink& sink) : m_sink(sink) {}

  // stamp is handed back with the sentences and frames this block completes (the
  // host clock when it was read, for instance).
  void Feed(const char* data, std::size_t length, std::int64_t stamp = 0);
  void Finish();
  // The stream begins again (its source was opened again): what is open is
  // finished as at the end of input, and a line left without its end ends.
  void Restart() {
    Finish();
    if (m_lineBegin < m_offset) {
      ++m_line;
      m_lineBegin = m_offset;
      m_afterCr = false;
    }
  }

  // Text-stream bytes outside any sentence.
  std::uint64_t IgnoredBytes() const { return m_ignored; }
  // Bytes fed so far: the stream offset of the next one.
  std::uint64_t Offset() const { return m_offset; }
  // The stream offset up to which every byte is known to be text or a good
  // frame's: the first byte of a frame candidate still open, else Offset().
  std::uint64_t Decided() const { return m_frameOpen ? m_frameBegin : m_offset; }
  // Good frames of a kind, and frames whose check was wrong or that the end of
  // input cut short.
  std::uint64_t Frames(FrameKind kind) const { return m_frames[Index(kind)]; }
  std::uint64_t BadFrames(FrameKind kind) const { return m_badFrames[Index(kind)]; }

private:
  enum : unsigned char { kPlain, kDollar, kLf, kCr, kOther, kSync };
  struct Classes {
    unsigned char of[256];
    constexpr Classes() : of() {
      for (int c = 0; c < 256; ++c) {
        of[c] = c == '$'                               ? kDollar
                : c == '\n'                            ? kLf
                : c == '\r'                            ? kCr
                : c == kUbxSync1 || c == kRtcm3Preamble ? kSync
                : c < 0x20 || c > 0x7E                 ? kOther
                                                       : kPlain;
      }
    }
  };
  static constexpr Classes kClasses{};

  static std::size_t Index(FrameKind kind) { return kind == FrameKind::Ubx ? 0 : 1; }
  // The bytes [data, data + length), stream offsets from base on, with no frame
  // candidate open at its start. One may be open at its end.
  void Scan(const char* data, std::size_t length, std::uint64_t base);
  // Takes bytes from data + at into the open candidate until it is decided or
  // the block ends; returns where it stopped.
  std::size_t ContinueFrame(const char* data, std::size_t length, std::size_t at);
  // The open candidate is no frame: its first byte is text, the rest is scanned
  // again (and may open another candidate).
  void DropFrame();
  void Emit(FrameKind kind, const char* bytes, std::size_t size, std::uint64_t begin, std::int64_t line);
  // A byte of text that ends any run: a control or non-ASCII byte.
  void OtherByte() {
    m_afterCr = false;
    ++m_ignored;
    if (m_in) Complete(false);
  }
  void Complete(bool atLineEnd);
  // A sentence begins with the "$" at data[at] of the block being scanned.
  void Begin(std::size_t at, std::int64_t stamp) {
    m_in = true;
    m_inBlock = true;
    m_start = at;
    m_length = 1;
    m_sum = 0;
    m_sentence.line = m_line;
    m_sentence.begin = m_blockBase + at;
    m_sentence.lineBegin = m_lineBegin;
    m_sentence.firstStamp = stamp;
  }
  std::string_view Text() const {
    return m_inBlock ? std::string_view(m_block + m_start, m_length) : std::string_view(m_pending);
  }
  // The open sentence leaves the current block: a frame interrupts it, or the
  // block ends.
  void KeepPending() {
    if (m_in && m_inBlock) {
      EndInBlock();
      m_pending.assign(m_block + m_start, m_length);
      m_inBlock = false;
    }
  }
  // A sentence in the block is contiguous: its end is known without a store per
  // run of its bytes.
  void EndInBlock() {
    if (m_inBlock) m_sentence.end = m_blockBase + m_start + m_length;
  }

  Sink& m_sink;
  // The sentence being read: in the current block from m_start, or (when it began
  // in an earlier block, or a frame stood inside it) in m_pending.
  bool m_in = false;
  bool m_inBlock = false;
  const char* m_block = nullptr;
  std::uint64_t m_blockBase = 0;  // stream offset of m_block[0]
  std::size_t m_start = 0;
  std::size_t m_length = 0;
  unsigned m_sum = 0;  // XOR of its bytes after the "$"
  std::string m_pending;
  ScannedSentence m_sentence{{}, 1, 0, 0, 0, SentenceStatus::Good, 0, 0};
  bool m_afterCr = false;   // an LF right after a CR ends no further line
  std::int64_t m_line = 1;
  std::uint64_t m_lineBegin = 0;
  std::uint64_t m_offset = 0;
  std::uint64_t m_ignored = 0;
  std::int64_t m_lastStamp = 0;

  // A frame candidate that runs past the block it began in: its bytes so far.
  bool m_frameOpen = false;
  std::string m_held;
  std::uint64_t m_frameBegin = 0;
  std::int64_t m_frameLine = 0;
  std::uint64_t m_frames[2] = {};
  std::uint64_t m_badFrames[2] = {};
};

template <class Sink>
void SentenceScanner<Sink>::Feed(const char* data, std::size_t length, std::int64_t stamp) {
  m_lastStamp = stamp;
  std::size_t at = 0;
  // A candidate found wrong can open another one in its own bytes, which the
  // block then continues.
  while (m_frameOpen && at < length) at = ContinueFrame(data, length, at);
  if (at < length) Scan(data + at, length - at, m_offset + at);
  m_offset += length;
}

template <class Sink>
void SentenceScanner<Sink>::Finish() {
  // A candidate the input ended in is no frame; one whose sync was whole (B5 62,
  // or D3 and six zero bits) is a frame cut short.
  while (m_frameOpen) {
    if (m_held.size() >= 2) ++m_badFrames[Index(static_cast<unsigned char>(m_held[0]) == kUbxSync1 ? FrameKind::Ubx : FrameKind::Rtcm3)];
    DropFrame();
  }
  if (m_in) Complete(false);
}

template <class Sink>
std::size_t SentenceScanner<Sink>::ContinueFrame(const char* data, std::size_t length, std::size_t at) {
  for (;;) {
    const FrameVerdict v = ExamineFrame(reinterpret_cast<const unsigned char*>(m_held.data()), m_held.size());
    switch (v.result) {
      case FrameVerdict::More: {
        const std::size_t take = v.size - m_held.size() < length - at ? v.size - m_held.size() : length - at;
        m_held.append(data + at, take);
        at += take;
        if (m_held.size() < v.size) return at;
        continue;
      }
      case FrameVerdict::Good:
        m_frameOpen = false;
        Emit(v.kind, m_held.data(), m_held.size(), m_frameBegin, m_frameLine);
        m_held.clear();
        return at;
      case FrameVerdict::Bad:
        ++m_badFrames[Index(v.kind)];
        DropFrame();
        return at;
      case FrameVerdict::NotFrame:
        DropFrame();
        return at;
    }
  }
}

template <class Sink>
void SentenceScanner<Sink>::DropFrame() {
  m_frameOpen = false;
  std::string rest;
  rest.swap(m_held);
  OtherByte();
  Scan(rest.data() + 1, rest.size() - 1, m_frameBegin + 1);
}

template <class Sink>
void SentenceScanner<Sink>::Emit(FrameKind kind, const char* bytes, std::size_t size, std::uint64_t begin,
                                 std::int64_t line) {
  ++m_frames[Index(kind)];
  KeepPending();
  m_sink.OnFrame(ScannedFrame{kind, std::string_view(bytes, size), begin, line, m_lastStamp});
}

template <class Sink>
void SentenceScanner<Sink>::Scan(const char* data, std::size_t length, std::uint64_t base) {
  const std::int64_t stamp = m_lastStamp;
  m_block = data;
  m_blockBase = base;
  std::size_t i = 0;
  while (i < length) {
    if (m_in) {
      // The common case: a run of plain bytes, taken whole.
      std::size_t j = i;
      const std::size_t room = kMaxSentence - m_length;
      const std::size_t limit = length - i > room ? i + room : length;
      // Sixteen, then eight bytes at a time while none of them ends the run,
      // then byte by byte.
      std::uint64_t wide = 0;
      while (limit - j >= 16) {
        std::uint64_t w[2];
        std::memcpy(w, data + j, 16);
        if ((scanner_detail::RunEnds(w[0]) | scanner_detail::RunEnds(w[1])) != 0) break;
        wide ^= w[0] ^ w[1];
        j += 16;
      }
      if (limit - j >= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, data + j, 8);
        if (scanner_detail::RunEnds(w) == 0) {
          wide ^= w;
          j += 8;
        }
      }
      unsigned sum = m_sum ^ scanner_detail::FoldXor(wide);
      while (j < limit) {
        const unsigned char c = static_cast<unsigned char>(data[j]);
        if (kClasses.of[c] != kPlain) break;
        sum ^= c;
        ++j;
      }
      m_sum = sum;
      if (j > i) {
        if (!m_inBlock) {
          m_pending.append(data + i, j - i);
          m_sentence.end = base + j;
        }
        m_length += j - i;
        m_sentence.stamp = stamp;
        i = j;
        if (i == length) break;
      }
      if (j == limit && m_length == kMaxSentence && kClasses.of[static_cast<unsigned char>(data[j])] == kPlain) {
        // One byte more than a sentence may hold: cut there, skip the line's rest.
        EndInBlock();
        m_sentence.status = SentenceStatus::Truncated;
        m_sentence.text = Text();
        m_sentence.stamp = stamp;
        m_in = false;
        m_sink.OnSentence(m_sentence);
        m_pending.clear();
        ++i;  // and the rest of its line is no sentence: ignored below
        continue;
      }
      // data[i] ends the run. Most often it is the line's end, CR LF or LF, and
      // the next sentence's "$" follows: taken here as the bytes one by one below
      // would take them.
      const std::size_t eol = data[i] == '\n' ? 1 : data[i] == '\r' && length - i > 1 && data[i + 1] == '\n' ? 2 : 0;
      if (eol != 0 && length - i > eol && data[i + eol] == '$') {
        Complete(true);
        m_afterCr = false;
        ++m_line;
        i += eol;
        m_lineBegin = base + i;
        Begin(i, stamp);
        ++i;
        continue;
      }
    }
    const char c = data[i];
    const unsigned char cls = kClasses.of[static_cast<unsigned char>(c)];
    const bool afterCr = m_afterCr;
    m_afterCr = cls == kCr;
    ++i;
    if (cls == kLf || cls == kCr) {
      if (m_in) Complete(true);
      if (cls == kCr || !afterCr) ++m_line;
      m_lineBegin = base + i;
      continue;
    }
    if (cls == kDollar) {
      if (m_in) Complete(false);
      Begin(i - 1, stamp);
      continue;
    }
    if (cls == kSync) {
      // A frame's bytes are no text: they end no line. Decided here when the
      // block holds enough; otherwise held until it does.
      --i;
      m_afterCr = afterCr;
      const FrameVerdict v = ExamineFrame(reinterpret_cast<const unsigned char*>(data + i), length - i);
      if (v.result == FrameVerdict::Good) {
        Emit(v.kind, data + i, v.size, base + i, m_line);
        i += v.size;
        continue;
      }
      if (v.result == FrameVerdict::More) {
        m_frameOpen = true;
        m_held.assign(data + i, length - i);
        m_frameBegin = base + i;
        m_frameLine = m_line;
        break;
      }
      if (v.result == FrameVerdict::Bad) ++m_badFrames[Index(v.kind)];
      OtherByte();
      ++i;
      continue;
    }
    // Outside a sentence (the rest of an overlong one's line too), or a control
    // or 8-bit byte that cuts one off.
    ++m_ignored;
    if (m_in) Complete(false);
  }
  KeepPending();  // carried into the next block
}

template <class Sink>
void SentenceScanner<Sink>::Complete(bool atLineEnd) {
  EndInBlock();
  m_in = false;
  if (m_length == 1) m_sentence.stamp = m_lastStamp;  // a lone "$"
  m_sentence.text = Text();
  m_sentence.status = CheckSentence(m_sentence.text, atLineEnd, m_sum);
  m_sink.OnSentence(m_sentence);
  m_pending.clear();
}

}  // namespace kalder_tool

#endif

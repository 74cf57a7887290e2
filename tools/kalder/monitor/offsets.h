// The host clock against the receiver's time, per sentence type, for the summary:
// count, median and the 5th to 95th percentile of (host UTC when the sentence's
// last byte was read) - (the sentence's UTC), in milliseconds.
//
// Memory stays bounded on runs of any length: each type keeps up to kKept values;
// after that a uniform sample of kKept of all its values (reservoir sampling with
// a fixed seed), so the figures of a very long run are estimates.
#ifndef KALDER_TOOL_OFFSETS_H
#define KALDER_TOOL_OFFSETS_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kalder_tool {

class OffsetStats {
public:
  static constexpr std::size_t kKept = 1u << 20;

  void Add(std::string_view sentence, double offsetMs);
  bool Empty() const { return m_types.empty(); }

  // One type's figures, in ms (count 0 when it has none).
  struct Figures {
    std::uint64_t count = 0;
    double median = 0.0, low = 0.0, high = 0.0;  // low and high: 5 % and 95 %
  };
  Figures Of(const std::string& sentence) const;
  // "  offset GPRMC     19, median 512.3 ms, 5-95% 501.0 .. 530.2 ms" per type.
  void Print(std::FILE* out) const;

private:
  struct Type {
    std::uint64_t count = 0;
    std::vector<double> kept;
  };
  std::map<std::string, Type, std::less<>> m_types;
  std::uint64_t m_random = 0x9E3779B97F4A7C15ull;
};

}  // namespace kalder_tool

#endif

// The cheapest token sequence for given field widths, and what it costs.
//
// A literal costs 9 bits; a match costs 1 + DistanceBits + LengthBits bits,
// whatever its distance and length. A match at position i may have any
// length from 2 to min(Longest[i], 2^LengthBits + 1), where Longest is the
// longest match within the window of 2^DistanceBits bytes (so it never runs
// past the data and its distance fits the field). The minimum over all token
// sequences is exact.
#ifndef VORTANIX_ENCODER_OPTIMAL_PARSE_H_
#define VORTANIX_ENCODER_OPTIMAL_PARSE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace vortanix {

struct Widths {
  int DistanceBits = 0;
  int LengthBits = 0;

  uint32_t MatchBits() const { return 1u + static_cast<uint32_t>(DistanceBits + LengthBits); }
  uint32_t LengthCap() const { return (uint32_t{1} << LengthBits) + 1; }
  bool operator==(const Widths&) const = default;
};

inline constexpr uint32_t kLiteralBits = 9;

// Minimum stream bits for the whole data. `cost` needs Longest.size() + 1
// entries; afterwards cost[i] holds the minimum for the data from i on.
uint64_t OptimalParseCost(std::span<const uint32_t> longest, Widths widths,
                          std::span<uint32_t> cost);

// Several length widths for one DistanceBits in one pass over `longest`,
// each with the bits that OptimalParseCost gives: bits[k] for
// length_bits[k]. Takes at most kParseLanes widths, each of which must pass
// ParsesTogether. Keeps only a small table, so there is none to walk.
inline constexpr size_t kParseLanes = 8;
inline constexpr int kMaxLaneLengthBits = 14;

// Matches of 9 bits or more, and lengths that a small table reaches.
inline bool ParsesTogether(Widths widths) {
  return widths.MatchBits() >= 9 && widths.LengthBits <= kMaxLaneLengthBits;
}

void OptimalParseCosts(std::span<const uint32_t> longest, int distance_bits,
                       std::span<const int> length_bits, std::span<uint64_t> bits);

struct Token {
  uint32_t Length;    // 0 for a literal
  uint32_t Distance;  // 1 to 2^DistanceBits for a match
};

// Steps through a cheapest token sequence, from the cost table that
// OptimalParseCost left and the distances that go with `longest`. Where a
// literal and a match are equally cheap it takes the match.
class OptimalTokenWalk {
 public:
  OptimalTokenWalk(std::span<const uint32_t> longest, std::span<const uint32_t> distance,
                   Widths widths, std::span<const uint32_t> cost);
  bool Done() const { return position_ >= longest_.size(); }
  uint32_t Position() const { return position_; }
  Token Next();

 private:
  std::span<const uint32_t> longest_;
  std::span<const uint32_t> distance_;
  std::span<const uint32_t> cost_;
  uint32_t cap_;
  uint32_t match_bits_;
  uint32_t position_ = 0;
};

std::vector<Token> OptimalTokens(std::span<const uint32_t> longest,
                                 std::span<const uint32_t> distance, Widths widths,
                                 std::span<const uint32_t> cost);

// The greedy parse: at every position the longest match the widths allow,
// else a literal. For comparison only: its bits, and its tokens (with the
// distances that go with `longest`).
uint64_t GreedyParseCost(std::span<const uint32_t> longest, Widths widths);
std::vector<Token> GreedyTokens(std::span<const uint32_t> longest,
                                std::span<const uint32_t> distance, Widths widths);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_OPTIMAL_PARSE_H_

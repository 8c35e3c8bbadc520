// The cheapest token sequence for given field widths, and what it costs.
//
// A literal costs 9 bits; a match costs 1 + DistanceBits + LengthBits bits,
// whatever its distance and length. A match at position i may have any
// length from 2 to min(Longest[i], 2^LengthBits + 1), where Longest is the
// longest match within the window of 2^DistanceBits bytes (so it never runs
// past the data and its distance fits the field). The minimum over all token
// sequences is exact. The lengths must be exact up to the widths' longest
// length (MatchLengths::ExactUpTo() at least LengthCap()).
#ifndef VORTANIX_ENCODER_OPTIMAL_PARSE_H_
#define VORTANIX_ENCODER_OPTIMAL_PARSE_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "encoder/large_array.h"
#include "encoder/match_lengths.h"
#include "encoder/uint24_array.h"

namespace vortanix {

struct Widths {
  int DistanceBits = 0;
  int LengthBits = 0;

  uint32_t MatchBits() const { return 1u + static_cast<uint32_t>(DistanceBits + LengthBits); }
  uint32_t LengthCap() const { return (uint32_t{1} << LengthBits) + 1; }
  bool operator==(const Widths&) const = default;
};

inline constexpr uint32_t kLiteralBits = 9;

// Minimum stream bits for the whole data. Keeps a table of the costs of the
// next LengthCap() positions (at most one per position).
uint64_t OptimalParseCost(const MatchLengths& longest, Widths widths);
// The bytes of that table, for data of `size` bytes; OptimalParse takes
// `size` bytes more.
uint64_t ParseTableBytes(Widths widths, size_t size);

// Up to kParseLanes pairs in one pass over `longest`, each with the bits
// that OptimalParseCost gives: bits[k] for widths[k]. The pairs may differ
// in both widths; each must pass ParsesTogether. Keeps only small tables,
// and spreads the pass over up to `threads` threads.
inline constexpr size_t kParseLanes = 8;
inline constexpr int kMaxLaneLengthBits = 14;

// Matches of 9 bits or more, and lengths that a small table reaches.
inline bool ParsesTogether(Widths widths) {
  return widths.MatchBits() >= 9 && widths.LengthBits <= kMaxLaneLengthBits;
}

void OptimalParseCosts(const MatchLengths& longest, std::span<const Widths> widths,
                       std::span<uint64_t> bits, unsigned threads = 1);

struct Token {
  uint32_t Length;    // 0 for a literal
  uint32_t Distance;  // 1 to 2^DistanceBits for a match
};

// A cheapest token sequence: the choice at every position (one bit each,
// or a byte where matches cost less than 9 bits), from the end, then read
// from the start.
class OptimalParse {
 public:
  // On up to `threads` threads where the widths pass ParsesTogether.
  OptimalParse(const MatchLengths& longest, Widths widths, unsigned threads = 1);
  uint64_t Bits() const { return bits_; }
  // Calls visit(position, token) for each token in order, with the distances
  // that go with `longest`.
  void Walk(const Uint24Array& distance,
            const std::function<void(uint32_t position, const Token& token)>& visit) const;

 private:
  const MatchLengths& longest_;
  Widths widths_;
  uint64_t bits_ = 0;
  // With matches of 9 bits or more every match is as long as it can be:
  // per position a bit, set for a match.
  LargeArray<uint64_t> full_length_;
  // Otherwise per position 0 for a literal, else the length of the match.
  LargeArray<uint8_t> length_;
};

std::vector<Token> OptimalTokens(const MatchLengths& longest, const Uint24Array& distance,
                                 Widths widths);

// The greedy parse: at every position the longest match the widths allow,
// else a literal. For comparison only: its bits, and its tokens (with the
// distances that go with `longest`). The encoder never calls them; they stay
// here, beside the parse they are measured against, because two users share
// them: tools/compression_table (the README's greedy columns) and
// optimal_parse_test (the optimal parse never costs more), and a copy in
// each would drift from the other.
uint64_t GreedyParseCost(std::span<const uint32_t> longest, Widths widths);
std::vector<Token> GreedyTokens(std::span<const uint32_t> longest,
                                std::span<const uint32_t> distance, Widths widths);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_OPTIMAL_PARSE_H_

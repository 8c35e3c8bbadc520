#include "encoder/optimal_parse.h"

#include <algorithm>
#include <array>

#include "common/errors.h"

namespace vortanix {
namespace {

// The parse is a shortest path from each position to the end: cost[i] =
// min(9 + cost[i + 1], MatchBits + min over k in [2, m_i] of cost[i + k]),
// m_i the usable length at i, computed from the end.
//
// Why a match may always be taken at full length once a match costs at least
// 9 bits: then cost[j + 1] <= cost[j] for every j. The best sequence from j
// starts with a literal (and the rest from j + 1 costs 9 less), or with a
// match of length 3 or more (the same match one byte shorter, at the same
// distance, starts at j + 1 and costs the same), or with a match of length 2
// (a literal at j + 1 instead costs 9 - MatchBits <= 0 more). So cost is
// non-increasing and the minimum over [i + 2, i + m_i] is cost[i + m_i].
//
// Below 9 bits (DistanceBits + LengthBits <= 7, so m_i <= 129) the minimum of
// the range is kept with a monotone queue. The range only slides towards the
// start as i falls: its upper end i + m_i cannot rise, since m_{i+1} >=
// m_i - 1 (the match at i, one byte shorter, is available at i + 1).
constexpr uint32_t kQueueSize = 256;  // a power of two above the longest range

uint64_t CostWithFullLengths(std::span<const uint32_t> longest, Widths widths,
                             std::span<uint32_t> cost) {
  const uint32_t n = static_cast<uint32_t>(longest.size());
  const uint32_t cap = widths.LengthCap();
  const uint32_t match_bits = widths.MatchBits();
  const uint32_t* in = longest.data();
  uint32_t* c = cost.data();
  c[n] = 0;
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t literal = kLiteralBits + c[i + 1];
    const uint32_t m = std::min(in[i], cap);
    uint32_t best = literal;
    if (m >= 2) best = std::min(best, match_bits + c[i + m]);
    c[i] = best;
  }
  return c[0];
}

uint64_t CostWithQueue(std::span<const uint32_t> longest, Widths widths, std::span<uint32_t> cost) {
  const uint32_t n = static_cast<uint32_t>(longest.size());
  const uint32_t cap = widths.LengthCap();
  const uint32_t match_bits = widths.MatchBits();
  uint32_t* c = cost.data();
  // Indices j with cost[j] strictly falling from front (smallest j) to back.
  std::array<uint32_t, kQueueSize> queue;
  uint32_t front = 0, back = 0;  // queue holds [front, back), modulo its size
  c[n] = 0;
  for (uint32_t i = n; i-- > 0;) {
    if (i + 2 <= n) {
      const uint32_t j = i + 2;
      while (back != front && c[queue[front % kQueueSize]] >= c[j]) ++front;
      queue[--front % kQueueSize] = j;
    }
    const uint32_t m = std::min(longest[i], cap);
    const uint32_t limit = i + m;
    while (back != front && queue[(back - 1) % kQueueSize] > limit) --back;
    uint32_t best = kLiteralBits + c[i + 1];
    if (m >= 2 && back != front)
      best = std::min(best, match_bits + c[queue[(back - 1) % kQueueSize]]);
    c[i] = best;
  }
  return c[0];
}

}  // namespace

uint64_t OptimalParseCost(std::span<const uint32_t> longest, Widths widths,
                          std::span<uint32_t> cost) {
  if (widths.MatchBits() >= kLiteralBits) return CostWithFullLengths(longest, widths, cost);
  return CostWithQueue(longest, widths, cost);
}

OptimalTokenWalk::OptimalTokenWalk(std::span<const uint32_t> longest,
                                   std::span<const uint32_t> distance, Widths widths,
                                   std::span<const uint32_t> cost)
    : longest_(longest),
      distance_(distance),
      cost_(cost),
      cap_(widths.LengthCap()),
      match_bits_(widths.MatchBits()) {}

Token OptimalTokenWalk::Next() {
  const uint32_t i = position_;
  const uint32_t m = std::min(longest_[i], cap_);
  // With matches of 9 bits or more the cost table never rises, so a match
  // belongs at i exactly when the longest one does; below that the few
  // usable lengths are tried.
  const bool try_every_length = match_bits_ < kLiteralBits;
  for (uint32_t k = m; k >= 2; --k) {
    if (match_bits_ + cost_[i + k] == cost_[i]) {
      position_ += k;
      return Token{k, distance_[i]};
    }
    if (!try_every_length) break;
  }
  if (kLiteralBits + cost_[i + 1] != cost_[i])
    throw Exception("internal error: parse table broken");
  position_ += 1;
  return Token{0, 0};
}

std::vector<Token> OptimalTokens(std::span<const uint32_t> longest,
                                 std::span<const uint32_t> distance, Widths widths,
                                 std::span<const uint32_t> cost) {
  std::vector<Token> tokens;
  for (OptimalTokenWalk walk(longest, distance, widths, cost); !walk.Done();) {
    tokens.push_back(walk.Next());
  }
  return tokens;
}

uint64_t GreedyParseCost(std::span<const uint32_t> longest, Widths widths) {
  const uint64_t n = longest.size();
  const uint32_t cap = widths.LengthCap();
  uint64_t bits = 0;
  for (uint64_t i = 0; i < n;) {
    const uint32_t m = std::min(longest[i], cap);
    if (m >= 2) {
      bits += widths.MatchBits();
      i += m;
    } else {
      bits += kLiteralBits;
      i += 1;
    }
  }
  return bits;
}

}  // namespace vortanix

#include "encoder/optimal_parse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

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

// The same recurrence as CostWithFullLengths for every lane, from the end,
// in a ring of slots of kParseLanes costs that reaches past the largest
// cap. Where the longest match is below every cap all lanes look at the same
// slot, and one vector operation serves them all. Costs stay below 2^31
// (9 bits a byte, at most 2^24 bytes), so signed lanes hold them.
namespace {

// Four lanes, the width of a vector register on every x86-64.
using Quad = int32_t __attribute__((vector_size(16)));
constexpr size_t kQuads = kParseLanes / 4;

struct Lanes {
  Quad Part[kQuads];
};

Lanes Load(const int32_t* from) {
  Lanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

// min(a, b + add) lane by lane.
Lanes SmallerOf(const Lanes& a, const Lanes& b, const Lanes& add) {
  Lanes out;
  for (size_t q = 0; q < kQuads; ++q) {
    const Quad other = b.Part[q] + add.Part[q];
    const Quad a_less = a.Part[q] < other;  // all ones where true
    out.Part[q] = (a.Part[q] & a_less) | (other & ~a_less);
  }
  return out;
}

}  // namespace

void OptimalParseCosts(std::span<const uint32_t> longest, int distance_bits,
                       std::span<const int> length_bits, std::span<uint64_t> bits) {
  const size_t lanes = length_bits.size();
  if (lanes == 0) return;
  if (lanes > kParseLanes || bits.size() < lanes) {
    throw Exception("internal error: too many widths for one parse pass");
  }
  int32_t cap[kParseLanes], match_bits[kParseLanes], literal_bits[kParseLanes];
  uint32_t widest_cap = 0, narrowest_cap = ~uint32_t{0};
  for (size_t k = 0; k < kParseLanes; ++k) {
    // Spare lanes repeat the last width.
    const Widths widths{distance_bits, length_bits[std::min(k, lanes - 1)]};
    if (!ParsesTogether(widths)) throw Exception("internal error: width unfit for a parse pass");
    cap[k] = static_cast<int32_t>(widths.LengthCap());
    match_bits[k] = static_cast<int32_t>(widths.MatchBits());
    literal_bits[k] = static_cast<int32_t>(kLiteralBits);
    widest_cap = std::max(widest_cap, widths.LengthCap());
    narrowest_cap = std::min(narrowest_cap, widths.LengthCap());
  }
  // Without a match, the lanes look at the next slot at a price no cost
  // reaches, which keeps the common case free of branches.
  int32_t no_match_bits[kParseLanes];
  for (int32_t& bits_of : no_match_bits) bits_of = int32_t{1} << 30;
  const Lanes match = Load(match_bits), literal = Load(literal_bits);
  const Lanes no_match = Load(no_match_bits);
  const uint32_t slots = std::bit_ceil(widest_cap + 1);
  const uint32_t mask = slots - 1;
  std::vector<int32_t> ring(size_t{slots} * kParseLanes, 0);  // cost[n] = 0
  int32_t* r = ring.data();
  const auto slot = [&](uint32_t at) { return r + size_t{at & mask} * kParseLanes; };
  const uint32_t n = static_cast<uint32_t>(longest.size());
  const uint32_t* in = longest.data();
  Lanes c = Load(slot(n));
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t here = in[i];
    for (size_t q = 0; q < kQuads; ++q) c.Part[q] += literal.Part[q];
    if (here < narrowest_cap) {
      const bool none = here < 2;
      c = SmallerOf(c, Load(slot(i + (none ? 1 : here))), none ? no_match : match);
    } else {
      int32_t past[kParseLanes];
      for (size_t k = 0; k < kParseLanes; ++k) {
        const uint32_t m = std::min(here, static_cast<uint32_t>(cap[k]));
        past[k] = slot(i + m)[k];
      }
      c = SmallerOf(c, Load(past), match);
    }
    std::memcpy(slot(i), &c, sizeof c);
  }
  for (size_t k = 0; k < lanes; ++k) bits[k] = static_cast<uint64_t>(r[k]);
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

namespace {

// Calls visit(position, length) for each greedy token, length 0 for a literal.
template <class Visit>
void WalkGreedy(std::span<const uint32_t> longest, Widths widths, Visit visit) {
  const uint64_t n = longest.size();
  const uint32_t cap = widths.LengthCap();
  for (uint64_t i = 0; i < n;) {
    const uint32_t m = std::min(longest[i], cap);
    if (m >= 2) {
      visit(i, m);
      i += m;
    } else {
      visit(i, 0u);
      i += 1;
    }
  }
}

}  // namespace

uint64_t GreedyParseCost(std::span<const uint32_t> longest, Widths widths) {
  uint64_t bits = 0;
  WalkGreedy(longest, widths, [&](uint64_t, uint32_t length) {
    bits += length == 0 ? kLiteralBits : widths.MatchBits();
  });
  return bits;
}

std::vector<Token> GreedyTokens(std::span<const uint32_t> longest,
                                std::span<const uint32_t> distance, Widths widths) {
  std::vector<Token> tokens;
  WalkGreedy(longest, widths, [&](uint64_t i, uint32_t length) {
    tokens.push_back({length, length == 0 ? 0 : distance[i]});
  });
  return tokens;
}

}  // namespace vortanix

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
//
// Either way only the costs of the next m_i positions are looked at, so a
// ring of them serves, or a table of all when the cap is that long.
constexpr uint32_t kQueueSize = 256;  // a power of two above the longest range

class CostRing {
 public:
  // Room for the costs of `span` consecutive positions, of data of n bytes.
  CostRing(uint32_t span, uint32_t n) {
    const uint64_t ring = std::bit_ceil(uint64_t{span});
    if (ring <= uint64_t{n} + 1) {
      costs_ = LargeArray<uint32_t>(static_cast<size_t>(ring));
      mask_ = static_cast<uint32_t>(ring - 1);
    } else {
      costs_ = LargeArray<uint32_t>(size_t{n} + 1);
      mask_ = ~uint32_t{0};
    }
  }
  static uint64_t Entries(uint32_t span, uint32_t n) {
    return std::min<uint64_t>(std::bit_ceil(uint64_t{span}), uint64_t{n} + 1);
  }

  // The span a parse at these widths looks ahead.
  static uint32_t SpanFor(Widths widths, uint32_t n) {
    return widths.MatchBits() >= kLiteralBits ? std::min(widths.LengthCap(), n) + 1 : kQueueSize;
  }
  uint32_t& operator[](uint32_t i) { return costs_[i & mask_]; }

 private:
  LargeArray<uint32_t> costs_;
  uint32_t mask_ = 0;
};

// The cost of the cheapest parse; choose(i, k) hears the first token of one
// from i: k = 0 for a literal, else the length of the match.
template <class Choose>
uint64_t CostWithFullLengths(const MatchLengths& longest, Widths widths, Choose choose) {
  const uint32_t n = static_cast<uint32_t>(longest.Size());
  const uint32_t cap = widths.LengthCap();
  const uint32_t match_bits = widths.MatchBits();
  CostRing c(CostRing::SpanFor(widths, n), n);
  c[n] = 0;
  MatchLengths::Backward in(longest);
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t literal = kLiteralBits + c[i + 1];
    const uint32_t m = std::min(in.Next(), cap);
    uint32_t best = literal;
    uint32_t taken = 0;
    if (m >= 2) {
      const uint32_t match = match_bits + c[i + m];
      if (match <= literal) {
        best = match;
        taken = m;
      }
    }
    c[i] = best;
    choose(i, taken);
  }
  return c[0];
}

template <class Choose>
uint64_t CostWithQueue(const MatchLengths& longest, Widths widths, Choose choose) {
  const uint32_t n = static_cast<uint32_t>(longest.Size());
  const uint32_t cap = widths.LengthCap();
  const uint32_t match_bits = widths.MatchBits();
  CostRing c(CostRing::SpanFor(widths, n), n);
  // Indices j with cost[j] strictly falling from front (smallest j) to back.
  std::array<uint32_t, kQueueSize> queue;
  uint32_t front = 0, back = 0;  // queue holds [front, back), modulo its size
  c[n] = 0;
  MatchLengths::Backward in(longest);
  for (uint32_t i = n; i-- > 0;) {
    if (i + 2 <= n) {
      const uint32_t j = i + 2;
      while (back != front && c[queue[front % kQueueSize]] >= c[j]) ++front;
      queue[--front % kQueueSize] = j;
    }
    const uint32_t m = std::min(in.Next(), cap);
    const uint32_t limit = i + m;
    while (back != front && queue[(back - 1) % kQueueSize] > limit) --back;
    const uint32_t literal = kLiteralBits + c[i + 1];
    uint32_t best = literal;
    uint32_t taken = 0;
    if (m >= 2 && back != front) {
      const uint32_t to = queue[(back - 1) % kQueueSize];
      const uint32_t match = match_bits + c[to];
      if (match <= literal) {
        best = match;
        taken = to - i;
      }
    }
    c[i] = best;
    choose(i, taken);
  }
  return c[0];
}

template <class Choose>
uint64_t Cost(const MatchLengths& longest, Widths widths, Choose choose) {
  if (longest.ExactUpTo() < std::min<uint64_t>(widths.LengthCap(), longest.Size())) {
    throw Exception("internal error: match lengths not exact up to the length field");
  }
  if (widths.MatchBits() >= kLiteralBits) return CostWithFullLengths(longest, widths, choose);
  return CostWithQueue(longest, widths, choose);
}

}  // namespace

uint64_t ParseTableBytes(Widths widths, size_t size) {
  const uint32_t n = static_cast<uint32_t>(size);
  return CostRing::Entries(CostRing::SpanFor(widths, n), n) * sizeof(uint32_t);
}

uint64_t OptimalParseCost(const MatchLengths& longest, Widths widths) {
  return Cost(longest, widths, [](uint32_t, uint32_t) {});
}

OptimalParse::OptimalParse(const MatchLengths& longest, Widths widths)
    : longest_(longest), widths_(widths) {
  const size_t n = longest.Size();
  if (widths.MatchBits() >= kLiteralBits) {
    full_length_ = LargeArray<uint64_t>((n + 63) / 64);
    uint64_t* words = full_length_.Data();
    // From the end: each word is whole once its lowest position is chosen.
    uint64_t word = 0;
    bits_ = Cost(longest, widths, [&](uint32_t i, uint32_t taken) {
      word |= uint64_t{taken != 0} << (i & 63);
      if ((i & 63) == 0) {
        words[i >> 6] = word;
        word = 0;
      }
    });
  } else {
    length_ = LargeArray<uint8_t>(n);
    uint8_t* length = length_.Data();
    bits_ = Cost(longest, widths, [&](uint32_t i, uint32_t taken) {
      length[i] = static_cast<uint8_t>(taken);  // at most 129
    });
  }
}

void OptimalParse::Walk(
    const Uint24Array& distance,
    const std::function<void(uint32_t position, const Token& token)>& visit) const {
  const uint32_t n = static_cast<uint32_t>(longest_.Size());
  const uint32_t cap = widths_.LengthCap();
  const bool full = widths_.MatchBits() >= kLiteralBits;
  MatchLengths::Forward in(longest_);
  for (uint32_t i = 0; i < n;) {
    const uint32_t here = std::min(in.Next(), cap);
    uint32_t length = 0;
    if (full) {
      if ((full_length_[i >> 6] >> (i & 63)) & 1) length = here;
    } else {
      length = length_[i];
    }
    if (length == 0) {
      visit(i, Token{0, 0});
      ++i;
      continue;
    }
    const uint32_t d = distance.Get(i);
    if (length < 2 || length > here || d == 0) {
      throw Exception("internal error: parse choice broken");
    }
    visit(i, Token{length, d});
    for (uint32_t k = 1; k < length; ++k) in.Next();
    i += length;
  }
}

std::vector<Token> OptimalTokens(const MatchLengths& longest, const Uint24Array& distance,
                                 Widths widths) {
  std::vector<Token> tokens;
  OptimalParse(longest, widths).Walk(distance, [&](uint32_t, const Token& token) {
    tokens.push_back(token);
  });
  return tokens;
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

void OptimalParseCosts(const MatchLengths& longest, int distance_bits,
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
  if (longest.ExactUpTo() < std::min<uint64_t>(widest_cap, longest.Size())) {
    throw Exception("internal error: match lengths not exact up to the length field");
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
  const uint32_t n = static_cast<uint32_t>(longest.Size());
  MatchLengths::Backward in(longest);
  Lanes c = Load(slot(n));
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t here = in.Next();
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

#include "encoder/optimal_parse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "common/errors.h"
#include "encoder/parallel.h"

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

namespace {

// The cost of the parse at `widths` (which must pass ParsesTogether) in
// pieces on several threads, with its choices: see OptimalParseCosts.
uint64_t ChoicesInPieces(const MatchLengths& longest, Widths widths, unsigned threads,
                         uint64_t* choices);

}  // namespace

OptimalParse::OptimalParse(const MatchLengths& longest, Widths widths, unsigned threads)
    : longest_(longest), widths_(widths) {
  const size_t n = longest.Size();
  if (widths.MatchBits() >= kLiteralBits) {
    full_length_ = LargeArray<uint64_t>((n + 63) / 64);
    uint64_t* words = full_length_.Data();
    if (threads > 1 && ParsesTogether(widths)) {
      if (longest.ExactUpTo() < std::min<uint64_t>(widths.LengthCap(), n)) {
        throw Exception("internal error: match lengths not exact up to the length field");
      }
      bits_ = ChoicesInPieces(longest, widths, threads, words);
      return;
    }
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
//
// On several threads the positions are cut into pieces, each parsed from
// its end as if the costs after it were all 0. The cost at i is the least,
// over the paths from i, of the path's bits to its first position past the
// piece plus the true cost there; the guessed costs and the true ones of a
// piece therefore differ by a constant from where, for every lane, the two
// differ by one constant over `cap` positions in a row (everything before
// looks only at those). A second pass, from the last piece to the first,
// parses each piece again with the true costs after it beside the guessed
// ones until that holds, and then takes the rest from the guesses, which
// kept the first slots of each piece for that. Where it never holds (long
// runs of one byte can keep the two apart), the piece is parsed again
// whole, which is exact too.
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

// The lanes' widths, and the recurrence over a ring of slots.
class LanePass {
 public:
  LanePass(std::span<const Widths> widths, size_t size) {
    const size_t lanes = widths.size();
    int32_t match_bits[kParseLanes], literal_bits[kParseLanes], no_match_bits[kParseLanes];
    for (size_t k = 0; k < kParseLanes; ++k) {
      // Spare lanes repeat the last width.
      const Widths lane = widths[std::min(k, lanes - 1)];
      if (!ParsesTogether(lane)) throw Exception("internal error: width unfit for a parse pass");
      cap_[k] = lane.LengthCap();
      match_bits[k] = static_cast<int32_t>(lane.MatchBits());
      literal_bits[k] = static_cast<int32_t>(kLiteralBits);
      // Without a match, the lanes look at the next slot at a price no
      // cost reaches, which keeps the common case free of branches.
      no_match_bits[k] = int32_t{1} << 30;
      widest_cap_ = std::max(widest_cap_, cap_[k]);
      narrowest_cap_ = std::min(narrowest_cap_, cap_[k]);
    }
    match_ = Load(match_bits);
    literal_ = Load(literal_bits);
    no_match_ = Load(no_match_bits);
    // The slots reach past the widest cap, but need not reach past the data.
    slots_ = std::bit_ceil(static_cast<uint32_t>(std::min<uint64_t>(widest_cap_, size)) + 1);
  }

  uint32_t Slots() const { return slots_; }
  uint32_t Cap(size_t lane) const { return cap_[lane]; }
  uint32_t WidestCap() const { return widest_cap_; }

  // The cost at i from the costs after it in `ring`, which it then holds;
  // `taken` hears whether the first lane's cheapest token there is a match.
  template <bool kChoose>
  Lanes Step(int32_t* ring, uint32_t i, uint32_t here, Lanes c, bool* taken) const {
    const uint32_t mask = slots_ - 1;
    const auto slot = [&](uint32_t at) { return ring + size_t{at & mask} * kParseLanes; };
    for (size_t q = 0; q < kQuads; ++q) c.Part[q] += literal_.Part[q];
    Lanes past, add;
    if (here < narrowest_cap_) {
      const bool none = here < 2;
      past = Load(slot(i + (none ? 1 : here)));
      add = none ? no_match_ : match_;
    } else {
      int32_t gathered[kParseLanes];
      for (size_t k = 0; k < kParseLanes; ++k) gathered[k] = slot(i + std::min(here, cap_[k]))[k];
      past = Load(gathered);
      add = match_;
    }
    // A match as cheap as a literal is taken, as the parse alone takes it.
    if constexpr (kChoose) *taken = past.Part[0][0] + add.Part[0][0] <= c.Part[0][0];
    c = SmallerOf(c, past, add);
    std::memcpy(slot(i), &c, sizeof c);
    return c;
  }

 private:
  uint32_t cap_[kParseLanes] = {};
  uint32_t widest_cap_ = 0, narrowest_cap_ = ~uint32_t{0};
  uint32_t slots_ = 0;
  Lanes match_{}, literal_{}, no_match_{};
};

// Pieces are whole chunks of the lengths, so that each is read from its own
// end, and long enough that the second pass is short beside the first.
constexpr size_t kPieceChunks = 8;
constexpr size_t kHeadBytesPerThread = size_t{256} << 10;

}  // namespace

namespace {

// The costs at position 0 of every lane; with kChoose, also the first lane's
// choice at every position, a bit each in `choices` (set for a match).
template <bool kChoose>
std::vector<int32_t> ParsePieces(const MatchLengths& longest, const LanePass& pass,
                                 unsigned threads, uint64_t* choices) {
  const uint32_t n = static_cast<uint32_t>(longest.Size());
  const uint32_t slots = pass.Slots();
  const size_t ring_size = size_t{slots} * kParseLanes;
  const size_t chunks = (size_t{n} + MatchLengths::kChunk - 1) >> MatchLengths::kChunkBits;
  // A piece is at least as long as the ring, so that the slots it keeps are
  // all its own.
  const size_t piece_chunks = std::max<size_t>(
      kPieceChunks, (size_t{slots} + MatchLengths::kChunk - 1) >> MatchLengths::kChunkBits);
  // Each piece keeps its first slots until it is mended: at most
  // kHeadBytesPerThread a thread, so that passes with long length fields
  // take fewer pieces rather than more memory.
  const size_t ring_bytes = ring_size * sizeof(int32_t);
  const size_t pieces =
      threads <= 1 ? 1
                   : std::max<size_t>(1, std::min({chunks / piece_chunks, size_t{4} * threads,
                                                   kHeadBytesPerThread * threads / ring_bytes}));
  // Pieces begin at whole chunks, so also at whole words of choices.
  const auto piece_begin = [&](size_t p) {
    return static_cast<uint32_t>(
        std::min<uint64_t>(n, uint64_t{chunks * p / pieces} << MatchLengths::kChunkBits));
  };
  // Each piece parsed from its end as if every cost after it were 0; the
  // ring then holds the slots of its first positions.
  std::vector<std::vector<int32_t>> head(pieces);
  const auto parse_guessed = [&](size_t p) {
    std::vector<int32_t> ring(ring_size, 0);
    const uint32_t begin = piece_begin(p), end = piece_begin(p + 1);
    MatchLengths::Backward in(longest, end);
    Lanes c = Load(ring.data());
    uint64_t word = 0;
    for (uint32_t i = end; i-- > begin;) {
      bool taken = false;
      c = pass.Step<kChoose>(ring.data(), i, in.Next(), c, &taken);
      if constexpr (kChoose) {
        // From the end: each word is whole once its lowest position is in.
        word |= uint64_t{taken} << (i & 63);
        if ((i & 63) == 0) {
          choices[i >> 6] = word;
          word = 0;
        }
      }
    }
    head[p] = std::move(ring);
  };
  RunTasks(threads, pieces, parse_guessed);
  // The last piece ends with the data, so its guess is the truth; each
  // piece before is mended from the true slots of the one after it, which
  // sit at the same places of a ring of the same size. The choices below
  // where a piece settles are those of its guess: every cost they compare
  // is off by the same offset.
  const uint32_t mask = slots - 1;
  std::vector<int32_t> truth = std::move(head[pieces - 1]);
  for (size_t p = pieces - 1; p-- > 0;) {
    const uint32_t begin = piece_begin(p), end = piece_begin(p + 1);
    std::vector<int32_t> ring = std::move(truth);
    std::vector<int32_t> guess(ring_size, 0);
    int32_t offset[kParseLanes] = {};
    uint32_t same[kParseLanes] = {};
    MatchLengths::Backward in(longest, end);
    Lanes c = Load(ring.data() + size_t{end & mask} * kParseLanes);
    Lanes g = Load(guess.data());
    uint32_t i = end;
    bool settled = false;
    while (!settled && i > begin) {
      --i;
      const uint32_t here = in.Next();
      bool taken = false, guessed_taken = false;
      c = pass.Step<kChoose>(ring.data(), i, here, c, &taken);
      g = pass.Step<false>(guess.data(), i, here, g, &guessed_taken);
      if constexpr (kChoose) {
        const uint64_t bit = uint64_t{1} << (i & 63);
        choices[i >> 6] = taken ? choices[i >> 6] | bit : choices[i >> 6] & ~bit;
      }
      int32_t now[kParseLanes], guessed[kParseLanes];
      std::memcpy(now, &c, sizeof now);
      std::memcpy(guessed, &g, sizeof guessed);
      settled = true;
      for (size_t k = 0; k < kParseLanes; ++k) {
        const int32_t d = now[k] - guessed[k];
        same[k] = d == offset[k] ? same[k] + 1 : 1;
        offset[k] = d;
        settled = settled && same[k] >= pass.Cap(k);
      }
    }
    if (settled) {
      // Every cost below i is its guess plus the lane's offset; the ring
      // takes those of the piece's first positions from the guessed one.
      const std::vector<int32_t>& first = head[p];
      for (uint32_t q = begin; q < std::min(i, begin + slots); ++q) {
        const size_t at = size_t{q & mask} * kParseLanes;
        for (size_t k = 0; k < kParseLanes; ++k) ring[at + k] = first[at + k] + offset[k];
      }
    }
    head[p] = {};
    truth = std::move(ring);
  }
  return truth;
}

}  // namespace

void OptimalParseCosts(const MatchLengths& longest, std::span<const Widths> widths,
                       std::span<uint64_t> bits, unsigned threads) {
  const size_t lanes = widths.size();
  if (lanes == 0) return;
  if (lanes > kParseLanes || bits.size() < lanes) {
    throw Exception("internal error: too many widths for one parse pass");
  }
  const uint32_t n = static_cast<uint32_t>(longest.Size());
  const LanePass pass(widths, n);
  if (longest.ExactUpTo() < std::min<uint64_t>(pass.WidestCap(), n)) {
    throw Exception("internal error: match lengths not exact up to the length field");
  }
  const std::vector<int32_t> at_start = ParsePieces<false>(longest, pass, threads, nullptr);
  for (size_t k = 0; k < lanes; ++k) bits[k] = static_cast<uint64_t>(at_start[k]);
}

namespace {

uint64_t ChoicesInPieces(const MatchLengths& longest, Widths widths, unsigned threads,
                         uint64_t* choices) {
  const LanePass pass(std::span<const Widths>(&widths, 1), longest.Size());
  return static_cast<uint64_t>(ParsePieces<true>(longest, pass, threads, choices)[0]);
}

}  // namespace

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

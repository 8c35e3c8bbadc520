#include "encoder/width_choice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>

#include "common/errors.h"
#include "encoder/match_finder.h"
#include "encoder/token_writer.h"

namespace vortanix {
namespace {

// Covering lengths from this one on share a bin.
constexpr uint32_t kLastBin = 1u << 16;

}  // namespace

// The bound. Charge each token's bits to the bytes it produces: a literal's
// 9 bits to its byte, a match's MatchBits spread evenly over its length. A
// match of length k covering byte p starts at some i <= p with i + k > p and
// k <= min(Longest[i], cap), so k is at most min(Cover(p), cap), where
// Cover(p) is the longest Longest[i] over the i whose longest match reaches
// past p. Every byte therefore carries at least min(9, MatchBits /
// min(Cover(p), cap)) bits (9 when Cover(p) < 2: only a literal can produce
// it), and the sum over all bytes is at most the cost of any parse, the
// cheapest included. Cover is found in one pass: the reach i + Longest[i]
// never falls as i grows, so the candidates leave in the order they came.
ParseCostBound::ParseCostBound(std::span<const uint32_t> longest) : count_(kLastBin + 1, 0) {
  const uint32_t n = static_cast<uint32_t>(longest.size());
  const uint32_t* in = longest.data();
  for (uint32_t p = 0; p < n; ++p) longest_ = std::max(longest_, in[p]);
  // Candidates for Cover as (reach, length) pairs, oldest first: reaches
  // rise and lengths fall strictly from front to back. A ring that doubles
  // when full; it rarely holds more than a few hundred.
  std::vector<uint64_t> ring(1024);
  size_t mask = ring.size() - 1;
  size_t front = 0, back = 0;
  uint32_t* count = count_.data();
  const auto reach_of = [](uint64_t c) { return static_cast<uint32_t>(c >> 32); };
  const auto length_of = [](uint64_t c) { return static_cast<uint32_t>(c); };
  for (uint32_t p = 0; p < n; ++p) {
    const uint32_t here = in[p];
    if (here >= 2) {
      while (back != front && length_of(ring[(back - 1) & mask]) <= here) --back;
      if (back == front || reach_of(ring[(back - 1) & mask]) < p + here) {
        if (back - front == ring.size()) {
          std::vector<uint64_t> grown(2 * ring.size());
          for (size_t k = front; k != back; ++k) grown[k - front] = ring[k & mask];
          back -= front;
          front = 0;
          ring.swap(grown);
          mask = ring.size() - 1;
        }
        ring[back++ & mask] = uint64_t{p + here} << 32 | here;
      }
    }
    while (back != front && reach_of(ring[front & mask]) <= p) ++front;
    const uint32_t cover = back != front ? length_of(ring[front & mask]) : 0;
    ++count[std::min(cover, kLastBin)];
  }
  while (reaching_all_ < 24 && (uint32_t{1} << reaching_all_) + 1 < longest_) ++reaching_all_;
}

uint64_t ParseCostBound::Bound(Widths widths) const {
  const double match_bits = widths.MatchBits();
  const uint32_t cap = widths.LengthCap();
  double bits = 9.0 * static_cast<double>(count_[0] + count_[1]);
  for (uint32_t v = 2; v < kLastBin; ++v) {
    if (count_[v] == 0) continue;
    const double share = std::min(9.0, match_bits / std::min(v, cap));
    bits += share * static_cast<double>(count_[v]);
  }
  if (count_[kLastBin] != 0) {
    // Their covering lengths are unknown beyond kLastBin; the longest match
    // anywhere bounds them all.
    const double share = std::min(9.0, match_bits / std::min(std::max(longest_, kLastBin), cap));
    bits += share * static_cast<double>(count_[kLastBin]);
  }
  // Every parse costs a whole number of bits, at least the exact sum; the
  // margin covers the rounding of the floating-point one.
  return static_cast<uint64_t>(std::ceil(bits - bits * 1e-12 - 1e-6));
}

namespace {

struct Candidate {
  Widths Pair;
  uint64_t Bound;
};

// Better: fewer bits, then the smaller DistanceBits, then the smaller
// LengthBits.
bool Beats(uint64_t bits, Widths pair, uint64_t best_bits, Widths best) {
  if (bits != best_bits) return bits < best_bits;
  if (pair.DistanceBits != best.DistanceBits) return pair.DistanceBits < best.DistanceBits;
  return pair.LengthBits < best.LengthBits;
}

class Search {
 public:
  Search(std::span<const uint8_t> data, WidthRange range, bool only_pair)
      : data_(data), range_(range), only_pair_(only_pair) {}

  void VisitWindow(const WindowMatches& matches, int distance_bits) {
    const uint32_t n = static_cast<uint32_t>(data_.size());
    std::span<uint32_t> costs[2] = {matches.Scratch.first(n + 1),
                                    matches.Scratch.subspan(n + 1, n + 1)};
    if (only_pair_) {
      const Widths pair{distance_bits, range_.MinLengthBits};
      ++pairs_parsed_;
      const uint64_t bits = OptimalParseCost(matches.Length, pair, costs[0]);
      Claim(pair, bits);
      WriteStream(matches, costs[0], false);
      return;
    }
    // Every match of this window is one of every wider window too, so the
    // bound of a wider one, with this window's match bits, still bounds this
    // one (if more loosely): perhaps no pair here can win at all.
    if (wider_bound_ && !AnyMayWin(*wider_bound_, distance_bits)) return;
    // While the bounds are worked out, this thread parses, in one pass, the
    // length width that won the wider window and those that the wider bound
    // finds most promising: most often they are needed anyway. The wider
    // window's reach caps them, as this one's can only be smaller.
    const int guess = std::clamp(guess_length_bits_, range_.MinLengthBits, range_.MaxLengthBits);
    const int likely_top =
        wider_bound_
            ? std::min(range_.MaxLengthBits,
                       std::max(range_.MinLengthBits, wider_bound_->LengthBitsReachingAll()))
            : range_.MaxLengthBits;
    std::vector<Candidate> promising;
    for (int l = range_.MinLengthBits; l <= likely_top; ++l) {
      const Widths pair{distance_bits, l};
      if (!ParsesTogether(pair)) continue;
      // Without a wider bound, the nearest to the guess first.
      const uint64_t rank =
          wider_bound_ ? wider_bound_->Bound(pair) : static_cast<uint64_t>(std::abs(l - guess));
      if (wider_bound_ && have_best_ && !Beats(rank, pair, best_bits_, best_)) continue;
      promising.push_back({pair, l == guess ? 0 : rank + 1});
    }
    std::stable_sort(promising.begin(), promising.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Bound < b.Bound; });
    std::vector<int> likely;
    for (size_t k = 0; k < promising.size() && k < kParseLanes; ++k) {
      likely.push_back(promising[k].Pair.LengthBits);
    }
    std::optional<ParseCostBound> fresh;
    std::vector<uint64_t> likely_bits(likely.size());
    {
      std::thread other([&] { fresh.emplace(matches.Length); });
      OptimalParseCosts(matches.Length, distance_bits, likely, likely_bits);
      other.join();
    }
    pairs_parsed_ += static_cast<uint32_t>(likely.size());
    // A pass leaves no table to write the stream from: a new best from one
    // is claimed at once and its stream written while the next pass runs.
    bool pending = ClaimBest(distance_bits, likely, likely_bits);
    wider_bound_ = std::move(fresh);
    const ParseCostBound& bound = *wider_bound_;
    const int top = std::min(range_.MaxLengthBits,
                             std::max(range_.MinLengthBits, bound.LengthBitsReachingAll()));
    std::vector<Candidate> candidates;
    for (int l = range_.MinLengthBits; l <= top; ++l) {
      const Widths pair{distance_bits, l};
      if (std::find(likely.begin(), likely.end(), l) == likely.end()) {
        candidates.push_back({pair, bound.Bound(pair)});
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Bound < b.Bound; });
    std::vector<bool> done(candidates.size(), false);
    while (true) {
      // The pairs that the bound cannot rule out: those that fit go into one
      // parse pass; the first that does not is parsed on the other thread
      // meanwhile, after the stream of a pending best.
      std::vector<int> together;
      std::optional<size_t> alone;
      for (size_t k = 0; k < candidates.size(); ++k) {
        if (done[k] || !Beats(candidates[k].Bound, candidates[k].Pair, best_bits_, best_)) continue;
        if (ParsesTogether(candidates[k].Pair)) {
          if (together.size() == kParseLanes) continue;
          together.push_back(candidates[k].Pair.LengthBits);
        } else if (!alone) {
          alone = k;
        } else {
          continue;
        }
        done[k] = true;
      }
      if (together.empty() && !alone) break;
      std::vector<uint64_t> together_bits(together.size());
      uint64_t alone_bits = 0;
      const auto other_work = [&] {
        if (pending) WriteStream(matches, costs[0], true);
        if (alone) alone_bits = OptimalParseCost(matches.Length, candidates[*alone].Pair, costs[1]);
      };
      if (together.empty()) {
        other_work();
      } else {
        std::thread other(other_work);
        OptimalParseCosts(matches.Length, distance_bits, together, together_bits);
        other.join();
      }
      pending = false;
      pairs_parsed_ += static_cast<uint32_t>(together.size()) + (alone ? 1 : 0);
      // A stream is written only for the better of the two kinds, so at
      // most one per round.
      bool alone_wins = alone && Beats(alone_bits, candidates[*alone].Pair, best_bits_, best_);
      for (size_t k = 0; alone_wins && k < together.size(); ++k) {
        alone_wins = !Beats(together_bits[k], {distance_bits, together[k]}, alone_bits,
                            candidates[*alone].Pair);
      }
      if (alone_wins) {
        Claim(candidates[*alone].Pair, alone_bits);
        WriteStream(matches, costs[1], false);
      }
      pending = ClaimBest(distance_bits, together, together_bits);
    }
    if (pending) WriteStream(matches, costs[0], true);
  }

  // The widest window from `below` down to `lowest` that may still hold the
  // winner, or lowest - 1. The ones passed over are those whose every pair
  // the bound carried from a wider window rules out, so their matches are
  // never needed: a narrower window's longest match is nowhere longer, so
  // neither are its covering lengths, and the wider bound taken with the
  // narrower window's match bits is at most that window's own bound, which
  // is at most its cheapest parse.
  int NextWindow(int below, int lowest) const {
    if (only_pair_) return lowest - 1;
    for (int d = below; d >= lowest; --d) {
      if (!wider_bound_ || AnyMayWin(*wider_bound_, d)) return d;
    }
    return lowest - 1;
  }

  EncodedStream Result() && {
    EncodedStream result;
    result.Chosen = best_;
    result.Bits = best_bits_;
    result.Bytes = std::move(stream_);
    result.PairsParsed = pairs_parsed_;
    return result;
  }

 private:
  bool AnyMayWin(const ParseCostBound& bound, int distance_bits) const {
    if (!have_best_) return true;
    const int top = std::min(range_.MaxLengthBits,
                             std::max(range_.MinLengthBits, bound.LengthBitsReachingAll()));
    for (int l = range_.MinLengthBits; l <= top; ++l) {
      const Widths pair{distance_bits, l};
      if (Beats(bound.Bound(pair), pair, best_bits_, best_)) return true;
    }
    return false;
  }

  void Claim(Widths pair, uint64_t bits) {
    best_ = pair;
    best_bits_ = bits;
    have_best_ = true;
    guess_length_bits_ = pair.LengthBits;
  }

  // Claims the best of one parse pass if it beats the best so far.
  bool ClaimBest(int distance_bits, std::span<const int> length_bits,
                 std::span<const uint64_t> bits) {
    bool claimed = false;
    for (size_t k = 0; k < length_bits.size(); ++k) {
      const Widths pair{distance_bits, length_bits[k]};
      if (have_best_ && !Beats(bits[k], pair, best_bits_, best_)) continue;
      Claim(pair, bits[k]);
      claimed = true;
    }
    return claimed;
  }

  // Writes the stream of the best pair, which comes from this window, while
  // its matches are still at hand; from `cost`, which is filled first if
  // `fill` (the best came from a parse pass).
  void WriteStream(const WindowMatches& matches, std::span<uint32_t> cost, bool fill) {
    const Widths pair = best_;
    if (fill && OptimalParseCost(matches.Length, pair, cost) != best_bits_) {
      throw Exception("internal error: two parses of one pair disagree");
    }
    TokenWriter writer(pair, best_bits_);
    for (OptimalTokenWalk walk(matches.Length, matches.Distance, pair, cost); !walk.Done();) {
      const uint32_t at = walk.Position();
      writer.Write(walk.Next(), data_[at]);
    }
    stream_ = std::move(writer).Finish();
  }

  std::span<const uint8_t> data_;
  WidthRange range_;
  bool only_pair_;
  bool have_best_ = false;
  int guess_length_bits_ = 6;                  // a usual winner for text and code
  std::optional<ParseCostBound> wider_bound_;  // of the last window that had one
  Widths best_;
  uint64_t best_bits_ = std::numeric_limits<uint64_t>::max();
  std::vector<uint8_t> stream_;
  uint32_t pairs_parsed_ = 0;
};

}  // namespace

EncodedStream EncodeWithBestWidths(std::span<const uint8_t> data, WidthRange range,
                                   const std::function<void(double)>& progress) {
  MatchFinder finder(data);
  const int widest = finder.WidestBits();
  // Every window from `widest` on sees the same matches, and a wider field
  // only adds bits: of those, only the narrowest allowed one can win.
  const int highest = std::min(range.MaxDistanceBits, widest);
  const int lowest = std::min(range.MinDistanceBits, widest);
  Search search(data, range, highest == lowest && range.MinLengthBits == range.MaxLengthBits);
  // The first window carries the suffix sorting, roughly a third of the work
  // when there are many windows; the verification that follows is left out.
  const int levels = highest - lowest + 1;
  const double first_share = levels == 1 ? 0.9 : 0.3;
  finder.VisitChosenWindows(highest, lowest, [&](const WindowMatches& matches) {
    const int d = matches.DistanceBits == widest ? std::max(range.MinDistanceBits, widest)
                                                 : matches.DistanceBits;
    search.VisitWindow(matches, d);
    const int next = search.NextWindow(matches.DistanceBits - 1, lowest);
    if (progress) {
      const int done = highest - std::max(next, lowest - 1);
      progress(levels == 1 ? first_share
                           : first_share + (0.9 - first_share) * (done - 1) / (levels - 1));
    }
    return next;
  });
  return std::move(search).Result();
}

}  // namespace vortanix

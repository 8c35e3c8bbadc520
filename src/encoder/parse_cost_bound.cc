#include "encoder/parse_cost_bound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "encoder/parallel.h"

namespace vortanix {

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
//
// Where the lengths are only known to be at least ExactUpTo(), so is Cover:
// such bytes are charged as if their covering match were as long as the
// data, the least a match can cost a byte.
namespace {

// Covering lengths from this one on share a bin.
constexpr uint32_t kLastBin = 1u << 16;

// Candidates for Cover as (reach, length) pairs, oldest first: reaches rise
// and lengths fall strictly from front to back. A ring that doubles when
// full; it rarely holds more than a few hundred.
class CoverCandidates {
 public:
  CoverCandidates() : ring_(1024), mask_(ring_.size() - 1) {}

  // The longest match at p is `here`; returns Cover(p).
  uint32_t Next(uint32_t p, uint32_t here) {
    if (here >= 2) {
      while (back_ != front_ && LengthOf(ring_[(back_ - 1) & mask_]) <= here) --back_;
      if (back_ == front_ || ReachOf(ring_[(back_ - 1) & mask_]) < p + here) {
        if (back_ - front_ == ring_.size()) Grow();
        ring_[back_++ & mask_] = uint64_t{p + here} << 32 | here;
      }
    }
    while (back_ != front_ && ReachOf(ring_[front_ & mask_]) <= p) ++front_;
    return back_ != front_ ? LengthOf(ring_[front_ & mask_]) : 0;
  }

 private:
  static uint32_t ReachOf(uint64_t c) { return static_cast<uint32_t>(c >> 32); }
  static uint32_t LengthOf(uint64_t c) { return static_cast<uint32_t>(c); }
  void Grow() {
    std::vector<uint64_t> grown(2 * ring_.size());
    for (size_t k = front_; k != back_; ++k) grown[k - front_] = ring_[k & mask_];
    back_ -= front_;
    front_ = 0;
    ring_.swap(grown);
    mask_ = ring_.size() - 1;
  }

  std::vector<uint64_t> ring_;
  size_t mask_;
  size_t front_ = 0, back_ = 0;
};

// Pieces of the bound's pass: whole chunks of the lengths, enough of them
// that the mending is short beside the rest.
constexpr size_t kBoundPieceChunks = 8;

}  // namespace

// On several threads the positions are cut into pieces, each started with
// no candidates. Cover(p) only differs from what a piece finds where a
// match from before the piece still reaches p, which is only below the
// reach of the piece's previous position, since reaches never fall. Those
// positions are left out at first and counted in a second pass, from the
// first piece to the last, that carries the true candidates over from one
// piece to the next: a piece's candidates at its end are the ones it found
// alone, unless a match from before reaches past its end (then that pass
// has gone through it all). Candidates from before that reach no further
// than the piece's previous position can neither outlive nor push out one
// that reaches past the end.
ParseCostBound::ParseCostBound(const MatchLengths& longest, unsigned threads)
    : size_(static_cast<uint32_t>(longest.Size())) {
  const uint32_t n = size_;
  // No covering match is longer than the longest, so short matches need
  // few bins.
  const uint32_t bins = std::min(kLastBin, std::max(longest.Longest(), 1u)) + 1;
  const size_t chunks = (size_t{n} + MatchLengths::kChunk - 1) >> MatchLengths::kChunkBits;
  // A piece counts into a table of its own, 256 KiB: one a thread.
  const size_t pieces =
      threads <= 1 ? 1 : std::max<size_t>(1, std::min<size_t>(chunks / kBoundPieceChunks, threads));
  const auto piece_begin = [&](size_t k) {
    return static_cast<uint32_t>(
        std::min<uint64_t>(n, uint64_t{chunks * k / pieces} << MatchLengths::kChunkBits));
  };
  // Below this reach, a match from before a piece may cover its positions.
  const auto reach_before = [&](size_t k) -> uint32_t {
    const uint32_t begin = piece_begin(k);
    return begin == 0 ? 0 : begin - 1 + longest.LastOf((begin >> MatchLengths::kChunkBits) - 1);
  };
  std::vector<std::vector<uint32_t>> counts(pieces);
  std::vector<CoverCandidates> at_end(pieces);
  std::vector<uint32_t> longest_in(pieces, 0);
  RunTasks(threads, pieces, [&](size_t k) {
    std::vector<uint32_t> count(bins, 0);
    const uint32_t begin = piece_begin(k), end = piece_begin(k + 1);
    const uint32_t counted = std::max(begin, reach_before(k));
    MatchLengths::Forward in(longest, begin);
    CoverCandidates candidates;
    uint32_t most = 0;
    for (uint32_t p = begin; p < end; ++p) {
      const uint32_t here = in.Next();
      most = std::max(most, here);
      const uint32_t cover = candidates.Next(p, here);
      if (p >= counted) ++count[std::min(cover, kLastBin)];
    }
    counts[k] = std::move(count);
    at_end[k] = std::move(candidates);
    longest_in[k] = most;
  });
  CoverCandidates carried;
  std::vector<uint32_t> total(bins, 0);
  uint32_t* count = total.data();
  for (size_t k = 0; k < pieces; ++k) {
    const uint32_t begin = piece_begin(k), end = piece_begin(k + 1);
    const uint32_t reach = reach_before(k);
    if (reach > begin) {
      const uint32_t stop = std::min(end, reach);
      MatchLengths::Forward in(longest, begin);
      for (uint32_t p = begin; p < stop; ++p) {
        ++count[std::min(carried.Next(p, in.Next()), kLastBin)];
      }
      if (reach >= end) continue;  // `carried` holds the candidates at the end
    }
    carried = std::move(at_end[k]);
  }
  for (size_t k = 0; k < pieces; ++k) {
    for (uint32_t v = 0; v < bins; ++v) count[v] += counts[k][v];
    longest_ = std::max(longest_, longest_in[k]);
  }
  // The bound is asked for many pairs: only the bins in use are kept.
  for (uint32_t v = 0; v < bins; ++v) {
    if (count[v] == 0) continue;
    if (v < 2) {
      literal_only_ += count[v];
    } else if (v < kLastBin) {
      covers_.emplace_back(v, count[v]);
    } else {
      beyond_bins_ = count[v];
    }
  }
  if (longest.ExactUpTo() < n && longest_ >= longest.ExactUpTo()) saturated_ = longest.ExactUpTo();
  const uint32_t reach = saturated_ != 0 ? n : longest_;
  while (reaching_all_ < 24 && (uint32_t{1} << reaching_all_) + 1 < reach) ++reaching_all_;
}

uint64_t ParseCostBound::Bound(Widths widths) const {
  const double match_bits = widths.MatchBits();
  const uint32_t cap = widths.LengthCap();
  double bits = 9.0 * static_cast<double>(literal_only_);
  for (const auto& [v, count] : covers_) {
    const uint32_t cover = saturated_ != 0 && v >= saturated_ ? size_ : v;
    const double share = std::min(9.0, match_bits / std::min(cover, cap));
    bits += share * static_cast<double>(count);
  }
  if (beyond_bins_ != 0) {
    // Their covering lengths are unknown beyond kLastBin; the longest match
    // anywhere bounds them all.
    const uint32_t cover = saturated_ != 0 ? size_ : std::max(longest_, kLastBin);
    const double share = std::min(9.0, match_bits / std::min(cover, cap));
    bits += share * static_cast<double>(beyond_bins_);
  }
  // Every parse costs a whole number of bits, at least the exact sum; the
  // margin covers the rounding of the floating-point one.
  return static_cast<uint64_t>(std::ceil(bits - bits * 1e-12 - 1e-6));
}

}  // namespace vortanix

// ParseCostBound: a lower bound on the cheapest parse of one window's
// lengths at any widths, found in one pass over the lengths and then asked
// for many pairs at little cost each.
//
// Promises: Bound(widths) is at most the cost in bits of every parse of the
// lengths at `widths`, the cheapest included; it is the same on any number
// of threads; where the lengths are only known to be at least ExactUpTo(),
// it still holds for the true, longer matches.
#ifndef VORTANIX_ENCODER_PARSE_COST_BOUND_H_
#define VORTANIX_ENCODER_PARSE_COST_BOUND_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "encoder/match_lengths.h"
#include "encoder/optimal_parse.h"

namespace vortanix {

// Lower bounds on the cheapest parse for one window, for LengthBits from 0 to
// 24 (the source says why they hold). Lengths that are only known to be at
// least ExactUpTo() are taken to be as long as the data allows.
class ParseCostBound {
 public:
  // On up to `threads` threads.
  explicit ParseCostBound(const MatchLengths& longest, unsigned threads = 1);
  uint64_t Bound(Widths widths) const;
  // The smallest LengthBits whose cap reaches the longest match (0 if none):
  // wider length fields only make every match dearer.
  int LengthBitsReachingAll() const { return reaching_all_; }

 private:
  // Positions by their longest covering match: those only a literal can
  // produce, the covering lengths found below kLastBin with their counts,
  // and those from kLastBin on.
  uint64_t literal_only_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> covers_;
  uint32_t beyond_bins_ = 0;
  uint32_t longest_ = 0;
  uint32_t saturated_ = 0;  // covering lengths of this bin may be longer (0: none)
  uint32_t size_ = 0;
  int reaching_all_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_PARSE_COST_BOUND_H_

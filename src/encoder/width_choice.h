// Chooses the field widths whose cheapest parse is shortest, and writes it.
//
// Every pair (DistanceBits, LengthBits) in the given range is either parsed
// exactly or ruled out by a lower bound on its cost that is already above the
// best parse found, so the choice is exact: the fewest stream bits, and among
// equals the smaller DistanceBits, then the smaller LengthBits. The bounds:
// covering lengths (ParseCostBound, below), of the pair's window or a wider
// one; and the cheapest parse of a wider window's lengths at the pair's own
// widths, since a wider window has every match of a narrower one, as long or
// longer, at the same price. A window all of whose pairs are ruled out is
// never searched.
#ifndef VORTANIX_ENCODER_WIDTH_CHOICE_H_
#define VORTANIX_ENCODER_WIDTH_CHOICE_H_

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "encoder/match_lengths.h"
#include "encoder/optimal_parse.h"
#include "encoder/work_meter.h"

namespace vortanix {

struct WidthRange {
  int MinDistanceBits = 0;
  int MaxDistanceBits = 24;
  int MinLengthBits = 0;
  int MaxLengthBits = 24;
};

struct EncodedStream {
  Widths Chosen;
  uint64_t Bits = 0;
  std::vector<uint8_t> Bytes;
  uint32_t PairsParsed = 0;  // how many pairs needed a full parse
};

// `data` must not be empty. Uses up to `threads` threads (0: one per core);
// `meter` (may be null) hears the work as it is done.
EncodedStream EncodeWithBestWidths(std::span<const uint8_t> data, WidthRange range,
                                   unsigned threads = 0, WorkMeter* meter = nullptr);

// Lower bounds on the cheapest parse for one window, for LengthBits from 0 to
// 24 (see the source for why they hold). Lengths that are only known to be at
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

#endif  // VORTANIX_ENCODER_WIDTH_CHOICE_H_

// Chooses the field widths whose cheapest parse is shortest, and writes it.
//
// Every pair (DistanceBits, LengthBits) in the given range is either parsed
// exactly or ruled out by a lower bound on its cost that is already above the
// best parse found, so the choice is exact: the fewest stream bits, and among
// equals the smaller DistanceBits, then the smaller LengthBits.
#ifndef VORTANIX_ENCODER_WIDTH_CHOICE_H_
#define VORTANIX_ENCODER_WIDTH_CHOICE_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "encoder/optimal_parse.h"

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

// `data` must not be empty. `progress` (may be empty) hears fractions of the
// work from 0 to 1.
EncodedStream EncodeWithBestWidths(std::span<const uint8_t> data, WidthRange range,
                                   const std::function<void(double)>& progress);

// Lower bounds on the cheapest parse for one window, for LengthBits from 0 to
// 24 (see the source for why they hold).
class ParseCostBound {
 public:
  explicit ParseCostBound(std::span<const uint32_t> longest);
  uint64_t Bound(Widths widths) const;
  // The smallest LengthBits whose cap reaches the longest match (0 if none):
  // wider length fields only make every match dearer.
  int LengthBitsReachingAll() const { return reaching_all_; }

 private:
  std::vector<uint32_t> count_;  // positions by their longest covering match
  uint32_t longest_ = 0;
  int reaching_all_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_WIDTH_CHOICE_H_

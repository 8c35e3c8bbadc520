// Chooses the field widths whose cheapest parse is shortest, and writes it.
//
// Every pair (DistanceBits, LengthBits) in the given range is either parsed
// exactly or ruled out by a lower bound on its cost that is already above the
// best parse found, so the choice is exact: the fewest stream bits, and among
// equals the smaller DistanceBits, then the smaller LengthBits. The bounds:
// covering lengths (parse_cost_bound.h), of the pair's window or a wider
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

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_WIDTH_CHOICE_H_

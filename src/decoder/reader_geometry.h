// The reader's geometry: the blocks it walks the stream in, how many it may
// cross, where it wraps and how far into a file it can ever reach. Every
// figure about the reader's reach (the decoder's state, the encoder's stream
// limit, the scan's image, the tools' reads) comes from here.
//
// The reader starts kHeaderSize bytes into the header's block, fetches 32-bit
// words and crosses into the next block of kBlockSize bytes after the last
// word of each, at most kBlockBudget times. The block that would begin at the
// ring's end (the header position plus the decompressed size plus 16, rounded
// up to 32) is replaced by the header's own block: reading wraps. So no word
// at or past ReachFrom(base) is ever fetched, with or without a wrap.
#ifndef VORTANIX_DECODER_READER_GEOMETRY_H_
#define VORTANIX_DECODER_READER_GEOMETRY_H_

#include <cstdint>

#include "decoder/decoder_state.h"

namespace vortanix {

inline constexpr uint32_t kBlockSize = 0x8000;
// Block crossings the reader may make: the initial BlockBudget.
inline constexpr uint8_t kBlockBudget = 255;
// Offset of the first word within the header's block: the initial
// BlockOffset, just behind the header.
inline constexpr uint32_t kFirstWordOffset = kHeaderSize;

// Words fetched at most: those of the first block behind the header, and all
// of each block after it up to the last crossing.
inline constexpr uint32_t kBudgetWords = (kBlockBudget * kBlockSize - kFirstWordOffset) / 4;
static_assert(kBudgetWords == 2088956);
// The largest stream the reader can take, in bytes behind the header.
inline constexpr uint32_t kMaxStreamBytes = 4 * kBudgetWords;
static_assert(kMaxStreamBytes == 8355824);

// RingEnd - HeaderBase for a decompressed size: the size plus the header,
// rounded up to 32 bytes. Wide, so that no size overflows it.
constexpr uint64_t RingSpan(uint64_t size) {
  return (size + kHeaderSize + 31) & ~uint64_t{31};
}

// The initial RingEnd for a size and a header at `base`, in the state's
// 32-bit arithmetic (a 24-bit size cannot overflow it).
constexpr uint32_t RingEndFor(uint32_t size, HeaderBase base) {
  return base + static_cast<uint32_t>(RingSpan(size));
}

// True when the ring's end falls on a block boundary, so that the crossing
// into that block sends reading back to the header.
constexpr bool WrapsAtRingEnd(uint64_t size) {
  return RingSpan(size) % kBlockSize == 0;
}

// The image position past the last byte the reader can fetch with its header
// at `base`: the end of the last block it can cross into. A wrap only sends
// it back to `base`, within the same span.
constexpr uint64_t ReachFrom(uint64_t base) {
  return base + uint64_t{kBlockBudget} * kBlockSize;
}
static_assert(ReachFrom(0) == kHeaderSize + kMaxStreamBytes);
static_assert(ReachFrom(kPrefixSize) == 8355872);

// The most of a file, from its header on, that decoding can touch.
inline constexpr uint32_t kMaxStreamImage = static_cast<uint32_t>(ReachFrom(0));

}  // namespace vortanix

#endif  // VORTANIX_DECODER_READER_GEOMETRY_H_

// The Vortanix header and the decoder's state.
//
// A Vortanix file is at least 48 bytes: an optional 32-byte prefix, the 16-byte
// header at HeaderBase (0 or 32), then the compressed stream of 32-bit
// big-endian words up to the end of the file.
//
//   header offset  size  content
//   0              8     magic "Vortanix" (case matters)
//   8              1     ignored
//   9              3     decompressed size, big-endian (0 .. 16,777,215)
//   12             1     DistanceBits (0 .. 255)
//   13             1     LengthBits (0 .. 255)
//   14             2     ignored
//
// PrepareDecoder recognises the file, pads the image to whole words and fills
// the DecoderState, in which the bit reader and the token decoder keep
// everything that they carry from one call or token to the next.
#ifndef VORTANIX_DECODER_DECODER_STATE_H_
#define VORTANIX_DECODER_DECODER_STATE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/byte_stream.h"

namespace vortanix {

// The 48-byte state block. Its fields sit at fixed positions; the 32-bit ones
// are stored least significant byte first, which is the machine's own order
// on every platform this builds for (checked below). The unnamed words are not
// used by the decoder.
struct DecoderState {
  uint32_t Remaining;  // decompressed bytes still to produce
  uint32_t Unused4;
  uint32_t BlockOffset;  // offset of the next word within the current block
  uint32_t BitBuffer;    // bits of the current word not yet handed out
  uint32_t Unused16;
  uint32_t BlockBase;  // image position of the current 32 KiB block
  uint32_t RingStart;  // block position to which reading wraps
  uint32_t RingEnd;    // block position at which reading wraps
  uint32_t OutPos;     // next output position
  uint32_t Unused36;
  uint8_t BlockBudget;   // block crossings still allowed
  uint8_t BitsLeft;      // valid bits in BitBuffer
  uint8_t DistanceBits;  // width of a match's distance field
  uint8_t LengthBits;    // width of a match's length field
  uint32_t Unused44;

  bool operator==(const DecoderState&) const = default;
};

static_assert(std::endian::native == std::endian::little,
              "the state's 32-bit fields are stored least significant byte first");
static_assert(sizeof(DecoderState) == 48);
static_assert(offsetof(DecoderState, Remaining) == 0);
static_assert(offsetof(DecoderState, BlockOffset) == 8);
static_assert(offsetof(DecoderState, BitBuffer) == 12);
static_assert(offsetof(DecoderState, BlockBase) == 20);
static_assert(offsetof(DecoderState, RingStart) == 24);
static_assert(offsetof(DecoderState, RingEnd) == 28);
static_assert(offsetof(DecoderState, OutPos) == 32);
static_assert(offsetof(DecoderState, BlockBudget) == 40);
static_assert(offsetof(DecoderState, BitsLeft) == 41);
static_assert(offsetof(DecoderState, DistanceBits) == 42);
static_assert(offsetof(DecoderState, LengthBits) == 43);

// Image position of the header: 0 or 32.
using HeaderBase = uint32_t;

// The verdict for a file that is not a Vortanix file. PrepareDecoder's result
// compares equal to it.
inline constexpr std::nullopt_t NotVortanix = std::nullopt;

inline constexpr uint8_t kMagic[8] = {'V', 'o', 'r', 't', 'a', 'n', 'i', 'x'};
inline constexpr uint32_t kMinFileSize = 48;
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kPrefixSize = 32;
inline constexpr uint32_t kMaxDecompressedSize = 0xFFFFFF;

// Finds the header: the magic at position 0, else at 32. An image shorter than
// 48 bytes is NotVortanix without a byte of it being read.
std::optional<HeaderBase> FindHeader(ByteStream& image);

// Appends zero bytes so that the image's size is a multiple of 4.
void PadImage(ByteStream& image);

// Fills `state` with its initial values from the header at `base`.
void InitDecoderState(ByteStream& image, HeaderBase base, DecoderState& state);

// FindHeader, then PadImage and InitDecoderState on success. On NotVortanix
// neither the image nor the state has been written. Growing the image can
// throw EOutOfMemory; no read can fail once the size check has passed.
std::optional<HeaderBase> PrepareDecoder(ByteStream& image, DecoderState& state);

}  // namespace vortanix

#endif  // VORTANIX_DECODER_DECODER_STATE_H_

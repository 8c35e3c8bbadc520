/*
 * Recognises a Vortanix image and fills the decoder's state from its header. PrepareDecoder runs
 * FindHeader, which only reads. Only then does it run PadImage, which may grow the image, and
 * InitDecoderState, which reads fields relative to the header base.
 */
#include "decoder/decoder_state.h"

#include <algorithm>
#include <iterator>

#include "decoder/reader_geometry.h"

namespace vortanix {
namespace {

bool MagicAt(ByteStream& image, uint32_t position) {
  uint8_t bytes[sizeof(kMagic)];
  image.SetPosition(position);
  image.Read(bytes, sizeof(bytes));
  return std::equal(std::begin(bytes), std::end(bytes), std::begin(kMagic));
}

}  // namespace

std::optional<HeaderBase> FindHeader(ByteStream& image) {
  // Returning here keeps both 8-byte magic reads inside the image, since 32 + 8 = 40 is at most
  // 48.
  if (static_cast<uint32_t>(image.Size()) < kMinFileSize) return NotVortanix;
  // Position 0 is tried first, so a file with the magic at both offsets has
  // its header at 0 and the bytes at 32 belong to its stream.
  if (MagicAt(image, 0)) return HeaderBase{0};
  if (MagicAt(image, kPrefixSize)) return HeaderBase{kPrefixSize};
  return NotVortanix;
}

void PadImage(ByteStream& image) {
  const uint32_t length = static_cast<uint32_t>(image.Size());
  // A 50-byte image has r = 2 and gets two zero bytes, reaching 52.
  const uint32_t r = length % 4;
  if (r == 0) return;
  static constexpr uint8_t kZeros[4] = {};
  image.SetPosition(length);
  image.Write(kZeros, static_cast<int32_t>(4 - r));
}

void InitDecoderState(ByteStream& image, HeaderBase base, DecoderState& state) {
  // Value-initialising first zeroes the unused words, so states prepared from one image compare
  // equal.
  state = DecoderState{};

  uint8_t widths[2];
  image.SetPosition(base + 12);
  image.Read(widths, sizeof(widths));
  state.DistanceBits = widths[0];
  state.LengthBits = widths[1];

  state.BlockOffset = kFirstWordOffset;

  // Byte 8 is read with the size but dropped.
  uint8_t size_bytes[4];
  image.SetPosition(base + 8);
  image.Read(size_bytes, sizeof(size_bytes));
  // Bytes 9 to 11 form the 24-bit big-endian size: 01 00 00 gives 65,536.
  const uint32_t size =
      uint32_t{size_bytes[1]} << 16 | uint32_t{size_bytes[2]} << 8 | size_bytes[3];
  state.Remaining = size;

  state.BlockBudget = kBlockBudget;
  state.BitBuffer = 0;
  state.BlockBase = base;
  state.RingStart = base;
  state.RingEnd = RingEndFor(size, base);
  state.OutPos = 0;
  state.BitsLeft = 0;
}

std::optional<HeaderBase> PrepareDecoder(ByteStream& image, DecoderState& state) {
  const std::optional<HeaderBase> base = FindHeader(image);
  if (!base) return NotVortanix;
  PadImage(image);
  InitDecoderState(image, *base, state);
  return base;
}

}  // namespace vortanix

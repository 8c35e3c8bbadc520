#include "decoder/bit_reader.h"

#include <cstring>

#include "common/errors.h"

namespace vortanix {

uint32_t GetBits(DecoderState& state, ByteStream& image, uint32_t n) {
  if (state.BitsLeft >= n) {
    const uint32_t c = state.BitBuffer;
    const uint32_t k = 32 - n;
    state.BitsLeft = static_cast<uint8_t>(state.BitsLeft - n);
    state.BitBuffer = ShiftRight32(c, n);
    return ShiftRight32(ShiftLeft32(c, k), k);
  }

  const uint32_t m = n - state.BitsLeft;
  uint32_t v = ShiftLeft32(state.BitBuffer, m);
  if (state.BlockOffset == 0 && state.BlockBudget == 0) return v;

  // The fetch comes before any store, so a failed read leaves the state whole.
  uint8_t bytes[4];
  image.SetPosition(state.BlockBase + state.BlockOffset);
  // A word beyond the image is the stream ending early, not a failed read.
  if (!image.CanRead(sizeof(bytes))) throw ECorruptStream();
  image.Read(bytes, sizeof(bytes));
  uint32_t little_endian;
  std::memcpy(&little_endian, bytes, sizeof(little_endian));
  const uint32_t w = ByteSwap32(little_endian);

  const uint32_t k = 32 - m;
  v |= ShiftRight32(ShiftLeft32(w, k), k);
  state.BlockOffset += 4;
  state.BitsLeft = static_cast<uint8_t>(k);
  state.BitBuffer = ShiftRight32(w, m);

  if (state.BlockOffset == kBlockSize) {
    state.BlockOffset = 0;
    state.BlockBase += kBlockSize;
    if (state.BlockBase == state.RingEnd) state.BlockBase = state.RingStart;
    state.BlockBudget = static_cast<uint8_t>(state.BlockBudget - 1);
  }
  return v;
}

}  // namespace vortanix

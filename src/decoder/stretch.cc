#include "decoder/stretch.h"

#include <algorithm>
#include <cstring>

#include "decoder/bit_reader.h"
#include "decoder/invariant.h"
#include "decoder/token_parser.h"

namespace vortanix {
namespace {

uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof(w));
  return ByteSwap32(w);
}

}  // namespace

bool FindStretch(const DecoderState& s, const ByteStream& image, Stretch& stretch) {
  if (s.DistanceBits > kParseMaxWidth || s.LengthBits > kParseMaxWidth) return false;
  // A spent budget is the stop test's ground, and one of 0 before the
  // block's end would come back as 255 at the crossing.
  if (s.BlockBudget == 0) return false;
  if (s.BlockOffset % 4 != 0 || s.BlockBase % 4 != 0 || s.BlockOffset >= kBlockSize) return false;
  const uint64_t size = static_cast<uint64_t>(image.Size()) & ~uint64_t{3};
  const uint64_t base = s.BlockBase;
  uint64_t end = base + uint64_t{s.BlockBudget} * kBlockSize;
  const uint32_t to_ring = s.RingEnd - s.BlockBase;
  if (to_ring != 0 && to_ring % kBlockSize == 0 && to_ring / kBlockSize < s.BlockBudget) {
    end = base + to_ring;
  }
  end = std::min(end, size);
  const uint64_t next_word = base + s.BlockOffset;
  if (next_word > end) return false;
  const uint32_t held = s.BitsLeft;
  if (held > 31) return false;
  if (held == 0 ? s.BitBuffer != 0
                : s.BlockOffset < 4 || ShiftRight32(LoadWord(image.Data() + next_word - 4),
                                                    32 - held) != s.BitBuffer) {
    return false;
  }
  // The limits of the parse, derived once: a token takes at most
  // `token_bits`, all from words of the stretch, and its loads reach
  // kParseLoadBytes from the word it starts in, inside the image.
  const uint64_t token_bits = std::max<uint64_t>(9, 1u + s.DistanceBits + s.LengthBits);
  if (8 * end < token_bits || size < kParseLoadBytes) return false;
  stretch.Start = 8 * next_word - held;
  stretch.LastStart = std::min(8 * end - token_bits, 8 * (size - kParseLoadBytes));
  return stretch.Start <= stretch.LastStart;
}

void StoreReader(DecoderState& state, const uint8_t* image, uint64_t pos, uint32_t base,
                 uint8_t budget) {
  const uint64_t used = pos & 31;
  uint64_t fetched_end;  // the image position after the last word fetched
  if (used == 0) {
    state.BitsLeft = 0;
    state.BitBuffer = 0;
    fetched_end = pos / 8;
  } else {
    const uint64_t word = 4 * (pos >> 5);
    state.BitsLeft = static_cast<uint8_t>(32 - used);
    state.BitBuffer = LoadWord(image + word) >> used;
    fetched_end = word + 4;
  }
  const uint64_t crossings = (fetched_end - base) / kBlockSize;
  VORTANIX_INVARIANT(crossings <= budget);
  const uint32_t block = static_cast<uint32_t>(base + crossings * kBlockSize);
  state.BlockOffset = static_cast<uint32_t>(fetched_end - block);
  // Only the stretch's last crossing can wrap.
  state.BlockBase =
      crossings > 0 && state.BlockOffset == 0 && block == state.RingEnd ? state.RingStart : block;
  state.BlockBudget = static_cast<uint8_t>(budget - crossings);
}

}  // namespace vortanix

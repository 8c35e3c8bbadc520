// The tokens of a file walked as the step-by-step decoder reads them, with
// no byte stored: every field through GetBits, Remaining and OutPos kept as
// the decoder keeps them. Cheap enough to follow a decode of any length, for
// the checks that need to see what the decoder did on its way.
#ifndef VORTANIX_FUZZ_TOKEN_WALK_H_
#define VORTANIX_FUZZ_TOKEN_WALK_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"

namespace vortanix::fuzz {

enum class WalkEnd { kComplete, kOverrun, kReadError, kStopped };

// Walks from `state` as PrepareDecoder left it. `on_field(before, n, after)`
// sees the state around every GetBits call for n bits; `on_match(state, distance,
// count)` sees each match that passed the overrun test, before its `count`
// bytes would be copied, and returns false to stop the walk there. A source
// outside the output ends the walk as a word beyond the image does, with
// kReadError.
template <typename OnField, typename OnMatch>
WalkEnd WalkTokens(DecoderState& state, ByteStream& image, OnField&& on_field, OnMatch&& on_match) {
  const auto field = [&](uint32_t n) {
    const DecoderState before = state;
    const uint32_t value = GetBits(state, image, n);
    on_field(static_cast<const DecoderState&>(before), n, static_cast<const DecoderState&>(state));
    return value;
  };
  try {
    do {
      if (field(1) != 0) {
        field(8);
        state.OutPos += 1;
        state.Remaining -= 1;
        continue;
      }
      const uint32_t distance = field(state.DistanceBits) + 1;
      const uint32_t length = field(state.LengthBits) + 2;
      state.Remaining -= length;
      if (static_cast<int32_t>(state.Remaining) < 0) return WalkEnd::kOverrun;
      if (distance == 0 || distance > state.OutPos) return WalkEnd::kReadError;
      const uint32_t count = length == 0 ? 1 : length;
      if (!on_match(static_cast<const DecoderState&>(state), distance, count)) {
        return WalkEnd::kStopped;
      }
      state.OutPos += count;
    } while (state.Remaining != 0);
  } catch (const EReadError&) {
    return WalkEnd::kReadError;
  }
  return WalkEnd::kComplete;
}

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_TOKEN_WALK_H_

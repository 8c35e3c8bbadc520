// The tokens of a file walked by the step-by-step decoder's own step, with
// no byte stored: every field through GetBits, Remaining and OutPos kept as
// the decoder keeps them. Cheap enough to follow a decode of any length, for
// the checks that need to see what the decoder did on its way. WalkEnd is
// this walk's own account of how the tokens ended, kept apart from the
// library's failure kinds on purpose: the checks read it as an independent
// oracle.
#ifndef VORTANIX_FUZZ_TOKEN_WALK_H_
#define VORTANIX_FUZZ_TOKEN_WALK_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/token_step.h"

namespace vortanix::fuzz {

enum class WalkEnd { kComplete, kOverrun, kCorrupt, kStopped };

// Walks from `state` as PrepareDecoder left it. `on_field(before, n, after)`
// sees the state around every GetBits call for n bits; `on_match(state, distance,
// count)` sees each match that passed the overrun test, before its `count`
// bytes would be copied, and returns false to stop the walk there. A source
// outside the output ends the walk as a word beyond the image does, with
// kCorrupt.
template <typename OnField, typename OnMatch>
WalkEnd WalkTokens(DecoderState& state, ByteStream& image, OnField&& on_field, OnMatch&& on_match) {
  struct Stopped {};
  struct Watched {
    void Literal(uint32_t /*out_pos*/, uint8_t /*byte*/) {}
    void Match(uint32_t /*out_pos*/, uint32_t distance, uint32_t count) {
      if (!on_match(static_cast<const DecoderState&>(state), distance, count)) throw Stopped();
    }
    const DecoderState& state;
    OnMatch& on_match;
  };
  const auto field = [&on_field](DecoderState& reader, ByteStream& words, uint32_t n) {
    const DecoderState before = reader;
    const uint32_t value = GetBits(reader, words, n);
    on_field(before, n, static_cast<const DecoderState&>(reader));
    return value;
  };
  Watched output{state, on_match};
  try {
    return StepTokens(state, image, output, field) == TokenEnd::kComplete ? WalkEnd::kComplete
                                                                          : WalkEnd::kOverrun;
  } catch (const ECorruptStream&) {
    return WalkEnd::kCorrupt;
  } catch (const Stopped&) {
    return WalkEnd::kStopped;
  }
}

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_TOKEN_WALK_H_

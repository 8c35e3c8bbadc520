#include "stream_facts.h"

#include <algorithm>
#include <optional>

#include "common/byte_stream.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "fuzz_check.h"
#include "token_walk.h"

namespace vortanix::fuzz {

StreamFacts ObserveStream(std::span<const uint8_t> file) {
  ByteStream image;
  image.Write(file.data(), static_cast<int32_t>(file.size()));
  image.SetPosition(0);
  DecoderState state{};
  const std::optional<HeaderBase> base = PrepareDecoder(image, state);
  FUZZ_CHECK(base.has_value(), "ObserveStream was given no Vortanix file");
  StreamFacts facts;
  uint32_t reached = *base + kHeaderSize;
  bool wrapped = false;
  WalkTokens(
      state, image,
      [&](const DecoderState& before, uint32_t n, const DecoderState& after) {
        // A fetch moves BlockOffset on, from the word it took; a call that
        // wanted more bits than it held fetched nothing only once the
        // budget was spent.
        if (after.BlockOffset != before.BlockOffset) {
          const uint32_t word = before.BlockBase + before.BlockOffset;
          if (word >= *base && word < *base + kHeaderSize) facts.ReadHeader = true;
          reached = word + 4;
          if (after.BlockOffset == 0 && before.BlockBase + kBlockSize == before.RingEnd) {
            wrapped = true;
          }
        } else if (n > before.BitsLeft) {
          FUZZ_CHECK(ReaderExhausted(before),
                     "a refill fetched nothing before the budget was spent");
          facts.Starved = true;
        }
      },
      // A match past the stream's largest size fails there with EStreamError.
      [](const DecoderState& at, uint32_t, uint32_t count) {
        return int64_t{at.OutPos} + count <= ByteStream::kMaxSize;
      });
  if (wrapped) reached = state.RingEnd;
  facts.Extent = std::min<uint32_t>(reached, static_cast<uint32_t>(file.size())) - *base;
  return facts;
}

}  // namespace vortanix::fuzz

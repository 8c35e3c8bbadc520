#include "allocation_cap.h"

#include "common/byte_stream.h"
#include "token_walk.h"

namespace vortanix::fuzz {

std::optional<CapExceeded> FirstRequestOverCap(std::span<const uint8_t> file) {
  ByteStream image;
  image.Write(file.data(), static_cast<int32_t>(file.size()));
  image.SetPosition(0);
  DecoderState state{};
  if (PrepareDecoder(image, state) == NotVortanix) return std::nullopt;
  // A literal needs one byte more than the output holds, which cannot pass
  // the cap before a match has.
  std::optional<CapExceeded> over;
  WalkTokens(
      state, image, [](const DecoderState&, uint32_t, const DecoderState&) {},
      [&](const DecoderState& at, uint32_t, uint32_t count) {
        const int64_t request = int64_t{at.OutPos} + count;
        // Past the stream's own limit the decoder fails with EStreamError.
        if (request > ByteStream::kMaxSize) return false;
        if (request > kAllocationCap) over = CapExceeded{request, at};
        return !over;
      });
  return over;
}

}  // namespace vortanix::fuzz

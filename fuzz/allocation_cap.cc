#include "allocation_cap.h"

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/bit_reader.h"

namespace vortanix::fuzz {

std::optional<CapExceeded> FirstRequestOverCap(std::span<const uint8_t> file) {
  ByteStream image;
  image.Write(file.data(), static_cast<int32_t>(file.size()));
  image.SetPosition(0);
  DecoderState state{};
  if (PrepareDecoder(image, state) == NotVortanix) return std::nullopt;
  try {
    do {
      if (GetBits(state, image, 1) != 0) {
        GetBits(state, image, 8);
        // A literal needs one byte more than the output holds, which never
        // passes the cap before a match has.
        state.OutPos += 1;
        state.Remaining -= 1;
        continue;
      }
      const uint32_t distance = GetBits(state, image, state.DistanceBits) + 1;
      const uint32_t length = GetBits(state, image, state.LengthBits) + 2;
      state.Remaining -= length;
      if (static_cast<int32_t>(state.Remaining) < 0) return std::nullopt;  // overrun
      if (distance == 0 || distance > state.OutPos) return std::nullopt;   // read error
      const uint32_t count = length == 0 ? 1 : length;
      const int64_t request = int64_t{state.OutPos} + count;
      if (request > ByteStream::kMaxSize) return std::nullopt;  // the stream's own limit
      if (request > kAllocationCap) return CapExceeded{request, state};
      state.OutPos += count;
    } while (state.Remaining != 0);
  } catch (const EReadError&) {
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vortanix::fuzz

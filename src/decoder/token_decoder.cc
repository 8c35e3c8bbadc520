#include "decoder/token_decoder.h"

#include <cstdint>

#include "common/errors.h"
#include "decoder/bit_reader.h"

namespace vortanix {
namespace {

void WriteLiteral(DecoderState& state, ByteStream& output, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  output.SetPosition(state.OutPos);
  output.Write(&byte, 1);
  state.OutPos += 1;
  state.Remaining -= 1;
}

// Copies one match that has passed the overrun test. The copy loop runs while
// i < length, tested after each byte, so a length of 0 still copies one byte.
void CopyMatch(DecoderState& state, ByteStream& output, uint32_t distance, uint32_t length) {
  const uint32_t out_pos = state.OutPos;
  const uint32_t count = length == 0 ? 1 : length;
  // The source moves forward with the destination, so a copy whose first byte
  // is readable copies all of its bytes: one check covers the whole match.
  // Distance 0 names the byte about to be written, and a distance beyond
  // OutPos wraps past the end.
  if (distance == 0 || distance > out_pos) throw EReadError();
  const int64_t end = int64_t{out_pos} + count;
  if (end > ByteStream::kMaxSize) throw EStreamError();
  output.SetSize(end);
  uint8_t* const out = output.Data();
  // Byte by byte, each read after the write before it: overlapping matches
  // repeat their last `distance` bytes.
  for (uint32_t i = 0; i < count; ++i) out[out_pos + i] = out[out_pos + i - distance];
  state.OutPos = out_pos + count;
}

DecodeEnd DecodeExact(DecoderState& state, ByteStream& image, ByteStream& output,
                      Console& console) {
  do {
    if (GetBits(state, image, 1) != 0) {
      WriteLiteral(state, output, GetBits(state, image, 8));
      continue;
    }
    const uint32_t distance = GetBits(state, image, state.DistanceBits) + 1;
    const uint32_t length = GetBits(state, image, state.LengthBits) + 2;
    state.Remaining -= length;
    if (static_cast<int32_t>(state.Remaining) < 0) {
      console.WriteConsoleLine(kOverrunDiagnostic);
      console.WaitForEnter();
      return DecodeEnd::kOverrun;
    }
    CopyMatch(state, output, distance, length);
  } while (state.Remaining != 0);
  return DecodeEnd::kComplete;
}

}  // namespace

DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output,
                       Console& console, DecodePath path) {
  // The whole output is usually known up front; reserving it once spares the
  // per-byte growth. A wrapped or crafted Remaining simply grows later.
  if (state.Remaining <= kMaxDecompressedSize) output.Reserve(int64_t{state.OutPos} + state.Remaining);
  (void)path;
  return DecodeExact(state, image, output, console);
}

}  // namespace vortanix

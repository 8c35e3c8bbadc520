#include "decoder/token_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/fast_path.h"
#include "decoder/match_copy.h"

namespace vortanix {
namespace {

// ---------------------------------------------------------------------------
// The step-by-step decoder: one token exactly as the format defines it, every
// field through GetBits and every byte through the output stream's checks.
// ---------------------------------------------------------------------------

enum class Step { kContinue, kComplete, kOverrun };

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
  // repeat their last `distance` bytes. A long match, which the fast loop
  // leaves here when it ends the output or meets a block crossing, takes the
  // block moves that give the same bytes and write nothing past its end.
  if (count >= kLongMatch) {
    CopyLong(out + out_pos, distance, count);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[out_pos + i] = out[out_pos + i - distance];
  }
  state.OutPos = out_pos + count;
}

Step DecodeOneToken(DecoderState& state, ByteStream& image, ByteStream& output, Console& console) {
  if (GetBits(state, image, 1) != 0) {
    WriteLiteral(state, output, GetBits(state, image, 8));
  } else {
    const uint32_t distance = GetBits(state, image, state.DistanceBits) + 1;
    const uint32_t length = GetBits(state, image, state.LengthBits) + 2;
    state.Remaining -= length;
    if (static_cast<int32_t>(state.Remaining) < 0) {
      console.WriteConsoleLine(kOverrunDiagnostic);
      console.WaitForEnter();
      return Step::kOverrun;
    }
    CopyMatch(state, output, distance, length);
  }
  return state.Remaining == 0 ? Step::kComplete : Step::kContinue;
}

// Length fields up to this wide give lengths of at least 2 without wrapping.
constexpr uint32_t kObservableLengthBits = 30;

}  // namespace

DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output, Console& console,
                       const DecodeOptions& options, OutputObserver* observer) {
  // The whole output is usually known up front: reserving it once spares the
  // per-byte growth and gives the fast path its room. A wrapped or crafted
  // Remaining grows the output as it goes.
  const bool size_known = state.Remaining <= kMaxDecompressedSize;
  if (size_known) output.Reserve(int64_t{state.OutPos} + state.Remaining + kCopySlop);
  // Every match then takes at least 2 from Remaining, so the output never
  // outgrows the reserve and the observer's view of it stays valid.
  if (!size_known || state.LengthBits > kObservableLengthBits) observer = nullptr;
  ProgressReport progress{observer, state.OutPos};
  ProgressReport* const report = observer != nullptr ? &progress : nullptr;
  for (;;) {
    if (report != nullptr && state.OutPos >= progress.NextAt) progress.Report(output, state.OutPos);
    if (options.Path == DecodePath::kFast) {
      if (options.FastStretches == nullptr) {
        RunFastPath(state, image, output, options, report);
      } else {
        const DecoderState before = state;
        RunFastPath(state, image, output, options, report);
        if (!(state == before)) ++*options.FastStretches;
      }
    }
    switch (DecodeOneToken(state, image, output, console)) {
      case Step::kContinue:
        break;
      case Step::kComplete:
        return DecodeEnd::kComplete;
      case Step::kOverrun:
        return DecodeEnd::kOverrun;
    }
  }
}

}  // namespace vortanix

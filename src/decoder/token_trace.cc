#include "decoder/token_trace.h"

#include <memory>

#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/fast_path.h"

namespace vortanix {
namespace {

// Counts a run of the true parse; in a stretch no field reads the header or
// starves, since a stretch ends at the wrap and before the budget is spent.
void Count(const TrueRun& run, TokenTrace& trace) {
  uint64_t literals = 0;
  uint64_t matches = 0;
  for (uint32_t i = 0; i < run.Count; ++i) {
    literals += run.Sequences[i].Literals;
    matches += run.Sequences[i].Length != 0 ? 1 : 0;
  }
  trace.Literals += literals;
  trace.Matches += matches;
}

// The next word to fetch lies in the header: a stretch would read it without
// a word.
bool NextWordInHeader(const DecoderState& state, HeaderBase base) {
  const uint32_t next_word = state.BlockBase + state.BlockOffset;
  return next_word >= base && next_word < base + kHeaderSize;
}

}  // namespace

DecodeEnd TraceTokens(DecoderState& state, ByteStream& image, HeaderBase base, TokenTrace& trace,
                      const DecodeOptions& options) {
  // A field that needs a new word tells where the word comes from.
  const auto field = [&](uint32_t n) {
    if (n > state.BitsLeft) {
      if (ReaderExhausted(state)) {
        trace.Starved = true;
      } else if (NextWordInHeader(state, base)) {
        trace.ReadHeader = true;
      }
    }
    return GetBits(state, image, n);
  };
  for (;;) {
    if (options.Path == DecodePath::kFast && !NextWordInHeader(state, base)) {
      if (const std::unique_ptr<StretchParse> stretch = StretchParse::Open(state, image, options)) {
        TrueRun run;
        while (stretch->Next(run)) Count(run, trace);
        stretch->Store(state);
      }
    }
    if (field(1) != 0) {
      field(8);
      state.Remaining -= 1;
      state.OutPos += 1;
      ++trace.Literals;
    } else {
      const uint32_t distance = field(state.DistanceBits) + 1;
      const uint32_t length = field(state.LengthBits) + 2;
      state.Remaining -= length;
      if (static_cast<int32_t>(state.Remaining) < 0) return DecodeEnd::kOverrun;
      // Where the decoder's copy fails: a source outside the output, or an
      // output past the largest stream.
      if (distance == 0 || distance > state.OutPos) throw EReadError();
      const int64_t end = int64_t{state.OutPos} + (length == 0 ? 1 : length);
      if (end > ByteStream::kMaxSize) throw EStreamError();
      state.OutPos = static_cast<uint32_t>(end);
      ++trace.Matches;
    }
    if (state.Remaining == 0) return DecodeEnd::kComplete;
  }
}

}  // namespace vortanix

#include "decoder/token_trace.h"

#include <memory>

#include "decoder/bit_reader.h"
#include "decoder/fast_path.h"
#include "decoder/token_step.h"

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

// Counts the tokens, and fails only where the decoder's output must.
struct CountingOutput {
  void Literal(uint32_t out_pos, uint8_t byte) {
    Inner.Literal(out_pos, byte);
    ++Trace.Literals;
  }
  void Match(uint32_t out_pos, uint32_t distance, uint32_t count) {
    Inner.Match(out_pos, distance, count);
    ++Trace.Matches;
  }

  TokenTrace& Trace;
  NoOutput Inner;
};

}  // namespace

DecodeEnd TraceTokens(DecoderState& state, ByteStream& image, HeaderBase base, TokenTrace& trace,
                      const DecodeOptions& options) {
  // A field that needs a new word tells where the word comes from.
  const auto field = [&trace, base](DecoderState& reader, ByteStream& words, uint32_t n) {
    if (n > reader.BitsLeft) {
      if (ReaderExhausted(reader)) {
        trace.Starved = true;
      } else if (NextWordInHeader(reader, base)) {
        trace.ReadHeader = true;
      }
    }
    return GetBits(reader, words, n);
  };
  CountingOutput output{trace, {}};
  for (;;) {
    if (options.Path == DecodePath::kFast && !NextWordInHeader(state, base)) {
      if (const std::unique_ptr<StretchParse> stretch = StretchParse::Open(state, image, options)) {
        TrueRun run;
        while (stretch->Next(run)) Count(run, trace);
        stretch->Store(state);
      }
    }
    const TokenEnd end = StepToken(state, image, output, field);
    if (end != TokenEnd::kContinue) {
      return end == TokenEnd::kComplete ? DecodeEnd::kComplete : DecodeEnd::kOverrun;
    }
  }
}

}  // namespace vortanix

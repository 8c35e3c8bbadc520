#include "api/whole_file.h"

#include "common/console.h"
#include "decoder/bit_reader.h"
#include "decoder/token_decoder.h"

namespace vortanix {
namespace {

struct StreamTrace {
  bool read_header = false;
  bool starved = false;
};

// Walks the tokens of a finished decode a second time with the library's bit
// reader and watches every field before it is read. The decoder's final state
// only says that a wrap or the last block crossing happened; a crossing made
// by fetching the very last word of a stream takes nothing from beyond it, so
// only the fields themselves tell whether the header or missing bits were
// used. The walk copies nothing: it follows Remaining as the decoder does and
// stops where the decoder stopped.
StreamTrace TraceStream(DecoderState state, ByteStream& image, HeaderBase base) {
  StreamTrace trace;
  const auto field = [&](uint32_t n) {
    if (n > state.BitsLeft) {
      if (ReaderExhausted(state)) {
        trace.starved = true;
      } else {
        // Only a wrap sends reading below the first stream word.
        const uint32_t next_word = state.BlockBase + state.BlockOffset;
        if (next_word >= base && next_word < base + kHeaderSize) trace.read_header = true;
      }
    }
    return GetBits(state, image, n);
  };
  do {
    if (field(1) != 0) {
      field(8);
      state.Remaining -= 1;
      continue;
    }
    field(state.DistanceBits);
    const uint32_t length = field(state.LengthBits) + 2;
    state.Remaining -= length;
    if (static_cast<int32_t>(state.Remaining) < 0) break;
  } while (state.Remaining != 0);
  return trace;
}

HeaderFacts FactsOf(HeaderBase base, const DecoderState& state) {
  return {base, state.Remaining, state.DistanceBits, state.LengthBits};
}

}  // namespace

HeaderFacts ReadHeaderFacts(ByteStream& image) {
  DecoderState state{};
  const auto base = PrepareDecoder(image, state);
  if (base == NotVortanix) throw ENotVortanix();
  return FactsOf(*base, state);
}

WholeFileDecode DecodeWholeFile(ByteStream& image) {
  DecoderState state{};
  const auto base = PrepareDecoder(image, state);
  if (base == NotVortanix) throw ENotVortanix();
  const DecoderState initial = state;

  WholeFileDecode result;
  result.Header = FactsOf(*base, state);
  QuietConsole console;
  result.Overrun = DecodeTokens(state, image, result.Output, console) == DecodeEnd::kOverrun;
  if (ReaderWrapped(state) || ReaderExhausted(state)) {
    const StreamTrace trace = TraceStream(initial, image, *base);
    result.WrappedOntoHeader = trace.read_header;
    result.BudgetExhausted = trace.starved;
  }
  return result;
}

}  // namespace vortanix

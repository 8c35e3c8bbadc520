#include "api/whole_file.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>

#include "common/console.h"
#include "decoder/bit_reader.h"
#include "decoder/reader_geometry.h"
#include "decoder/token_decoder.h"
#include "decoder/token_trace.h"

namespace vortanix {
namespace {

HeaderFacts FactsOf(ByteStream& image, HeaderBase base, const DecoderState& state) {
  HeaderFacts facts{base, state.Remaining, state.DistanceBits, state.LengthBits};
  // Within the 48 bytes that recognising the file has checked.
  const uint8_t* header = image.Data() + base;
  facts.Byte8 = header[8];
  facts.Byte14 = header[14];
  facts.Byte15 = header[15];
  return facts;
}

// The header's base in `image`, with the image padded and `state` filled, or
// ENotVortanix.
HeaderBase Prepare(ByteStream& image, HeaderPlace place, DecoderState& state) {
  if (place == HeaderPlace::kFileStart) {
    const auto base = PrepareDecoder(image, state);
    if (base == NotVortanix) throw ENotVortanix();
    return *base;
  }
  if (static_cast<uint32_t>(image.Size()) < kMinFileSize ||
      !std::equal(std::begin(kMagic), std::end(kMagic), image.Data())) {
    throw ENotVortanix();
  }
  PadImage(image);
  InitDecoderState(image, 0, state);
  return 0;
}

// How far the reader got: the end of the last word fetched, or the ring's end
// once reading has wrapped, and never past the bytes that were loaded.
uint32_t ExtentOf(const DecoderState& state, HeaderBase base, uint32_t loaded) {
  const uint32_t reached =
      ReaderWrapped(state) ? state.RingEnd : state.BlockBase + state.BlockOffset;
  return std::min(reached, loaded) - base;
}

}  // namespace

void ThrowFailure(const DecodeFailure& failure) {
  throw Exception(failure.Kind, failure.Message);
}

HeaderFacts ReadHeaderFacts(ByteStream& image, HeaderPlace place) {
  DecoderState state{};
  const HeaderBase base = Prepare(image, place, state);
  return FactsOf(image, base, state);
}

WholeFileDecode DecodeRecordingFailure(ByteStream& image, const DecodeRequest& request) {
  const auto loaded = static_cast<uint32_t>(image.Size());
  DecoderState state{};
  const HeaderBase base = Prepare(image, request.Place, state);
  const DecoderState initial = state;

  WholeFileDecode result;
  result.Header = FactsOf(image, base, state);
  // Without the output, the parse alone tells how decoding ends, wherever no
  // growth of the output could fail first.
  const bool traced_only = !request.KeepOutput && KnownOutputSize(state).has_value();
  TokenTrace trace;
  try {
    if (traced_only) {
      result.Overrun = TraceTokens(state, image, base, trace) == DecodeEnd::kOverrun;
    } else {
      QuietConsole console;
      result.Overrun = DecodeTokens(state, image, result.Output, console) == DecodeEnd::kOverrun;
    }
  } catch (const Exception& error) {
    result.Failure = DecodeFailure{error.Kind(), error.Message()};
  } catch (const std::bad_alloc&) {
    const EOutOfMemory error;
    result.Failure = DecodeFailure{error.Kind(), error.Message()};
  }
  // A failed read leaves the state as the last good fetch left it.
  if (result.Failure) {
    const int64_t next_word = int64_t{state.BlockBase} + state.BlockOffset;
    result.ImageRanOut = result.Failure->Kind == ErrorKind::kCorrupt && !ReaderExhausted(state) &&
                         next_word + 4 > image.Size();
  }
  if (result.Failure || !request.KeepOutput) result.Output = ByteStream();
  result.Extent = ExtentOf(state, base, loaded);
  result.BlockCrossings = kBlockBudget - uint32_t{state.BlockBudget};
  // The final state only says that a wrap or the last block crossing
  // happened; a crossing made by fetching the very last word of a stream
  // takes nothing from beyond it, so only the fields themselves tell whether
  // the header or missing bits were used: a trace of the decode tells.
  if (!traced_only && (request.CountTokens || ReaderWrapped(state) || ReaderExhausted(state))) {
    DecoderState again = initial;
    try {
      TraceTokens(again, image, base, trace);
    } catch (const Exception&) {
      // The decoder failed at the same token.
    }
  }
  result.WrappedOntoHeader = trace.ReadHeader;
  result.BudgetExhausted = trace.Starved;
  if (request.CountTokens) result.Tokens = TokenCounts{trace.Literals, trace.Matches};
  return result;
}

WholeFileDecode DecodeWholeFile(ByteStream& image, const DecodeRequest& request) {
  WholeFileDecode result = DecodeRecordingFailure(image, request);
  if (result.Failure) ThrowFailure(*result.Failure);
  return result;
}

}  // namespace vortanix

#include "api/whole_file.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "common/console.h"
#include "decoder/bit_reader.h"
#include "decoder/token_decoder.h"

namespace vortanix {
namespace {

struct StreamTrace {
  bool read_header = false;
  bool starved = false;
  TokenCounts tokens;
};

// Walks the tokens of a finished decode a second time with the library's bit
// reader and watches every field before it is read. The decoder's final state
// only says that a wrap or the last block crossing happened; a crossing made
// by fetching the very last word of a stream takes nothing from beyond it, so
// only the fields themselves tell whether the header or missing bits were
// used. The walk copies nothing: it follows Remaining and the output position
// as the decoder does and stops where the decoder stopped, at its end or at
// the failure that ended it.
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
  try {
    do {
      if (field(1) != 0) {
        field(8);
        state.Remaining -= 1;
        state.OutPos += 1;
        ++trace.tokens.Literals;
        continue;
      }
      const uint32_t distance = field(state.DistanceBits) + 1;
      const uint32_t length = field(state.LengthBits) + 2;
      state.Remaining -= length;
      if (static_cast<int32_t>(state.Remaining) < 0) break;
      // Where the decoder's copy fails: a source outside the output, or an
      // output past the largest stream.
      if (distance == 0 || distance > state.OutPos) break;
      const int64_t end = int64_t{state.OutPos} + (length == 0 ? 1 : length);
      if (end > ByteStream::kMaxSize) break;
      state.OutPos = static_cast<uint32_t>(end);
      ++trace.tokens.Matches;
    } while (state.Remaining != 0);
  } catch (const EReadError&) {
    // The decoder failed at the same fetch.
  }
  return trace;
}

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
  switch (failure.Kind) {
    case FailureKind::kCorrupt:
      throw EReadError();
    case FailureKind::kTooLarge:
      throw EStreamError();
    case FailureKind::kOutOfMemory:
      throw EOutOfMemory();
  }
  throw Exception(failure.Message);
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
  QuietConsole console;
  try {
    result.Overrun = DecodeTokens(state, image, result.Output, console) == DecodeEnd::kOverrun;
  } catch (const EReadError& error) {
    result.Failure = DecodeFailure{FailureKind::kCorrupt, error.Message()};
  } catch (const EStreamError& error) {
    result.Failure = DecodeFailure{FailureKind::kTooLarge, error.Message()};
  } catch (const EOutOfMemory& error) {
    result.Failure = DecodeFailure{FailureKind::kOutOfMemory, error.Message()};
  } catch (const std::bad_alloc&) {
    result.Failure = DecodeFailure{FailureKind::kOutOfMemory, EOutOfMemory().Message()};
  }
  // A failed read leaves the state as the last good fetch left it.
  if (result.Failure) {
    result.Output = ByteStream();
    const int64_t next_word = int64_t{state.BlockBase} + state.BlockOffset;
    result.ImageRanOut = result.Failure->Kind == FailureKind::kCorrupt && !ReaderExhausted(state) &&
                         next_word + 4 > image.Size();
  }
  result.Extent = ExtentOf(state, base, loaded);
  result.BlockCrossings = 255u - state.BlockBudget;
  if (request.CountTokens || ReaderWrapped(state) || ReaderExhausted(state)) {
    const StreamTrace trace = TraceStream(initial, image, base);
    result.WrappedOntoHeader = trace.read_header;
    result.BudgetExhausted = trace.starved;
    if (request.CountTokens) result.Tokens = trace.tokens;
  }
  return result;
}

WholeFileDecode DecodeWholeFile(ByteStream& image, const DecodeRequest& request) {
  WholeFileDecode result = DecodeRecordingFailure(image, request);
  if (result.Failure) ThrowFailure(*result.Failure);
  return result;
}

}  // namespace vortanix

// The token decoder: turns the compressed stream into the decompressed bytes.
//
// A token is a 1-bit flag, then either an 8-bit literal (flag 1) or a match
// (flag 0) made of a DistanceBits-wide distance field and a LengthBits-wide
// length field; distance = field + 1, length = field + 2, both in 32 bits with
// wrap-around. A match copies byte by byte from `distance` bytes back, so a
// distance shorter than the length repeats a pattern.
//
// Remaining counts down from the decompressed size; decoding ends when it is 0
// after a token. A match that would take it below zero (as a signed number) is
// not copied: the diagnostic line is written to the console, the console waits
// for Enter, and decoding ends with what was produced so far.
#ifndef VORTANIX_DECODER_TOKEN_DECODER_H_
#define VORTANIX_DECODER_TOKEN_DECODER_H_

#include <cstdint>
#include <string_view>

#include "common/byte_stream.h"
#include "common/console.h"
#include "decoder/decoder_state.h"

namespace vortanix {

inline constexpr std::string_view kOverrunDiagnostic = "r0=0; r3=1";

// How decoding ended when it did not fail. The tool does not tell the two
// apart; tools that report on a file do.
enum class DecodeEnd { kComplete, kOverrun };

// Which path does the work. kExact forces the step-by-step decoder for the
// whole stream; kFast lets the fast path (a parse, then an execution of its
// sequences) take every stretch where its bounds hold. Both leave the same
// output and the same DecoderState.
enum class DecodePath { kFast, kExact };

// How the fast path runs. No setting changes anything but the speed.
struct DecodeOptions {
  DecodePath Path = DecodePath::kFast;
  // Threads that parse, the calling one included: 0 for one per core, but
  // none besides the calling one for streams too short to pay for workers
  // (an explicit count holds for any stream).
  unsigned Threads = 0;
  // Bits of stream per chunk of the parse, 0 for the default; rounded down to
  // where tokens may start and capped so that a chunk fits its buffers.
  uint32_t ChunkBits = 0;
  // The output size from which long matches are stored past the caches, 0
  // for the default, StreamOutputSize() (the last-level cache, larger than
  // any output on some machines): lowered, the tests and the fuzzers reach
  // that copy anywhere.
  uint32_t StreamedFrom = 0;
  // When set, counts the stretches that the fast path decoded (the times it
  // changed the state), so that a test can tell whether there was anything
  // to compare with the step-by-step decoder.
  uint64_t* FastStretches = nullptr;
};

// Told while decoding runs how much of the output is final, so that it can be
// written out before decoding ends. Bytes [0, size) at `data` never change
// again, and the storage, `capacity` bytes, stays where it is until
// DecodeTokens returns. The first call, with the size decoding starts from,
// comes before any token is decoded.
class OutputObserver {
 public:
  virtual void OutputFinal(const uint8_t* data, int32_t size, int64_t capacity) = 0;

 protected:
  ~OutputObserver() = default;
};

// Decodes from `state` as PrepareDecoder left it into `output`, which must be
// empty. An `observer` hears of the final part about once per
// kObserverStep bytes, but only where the output's size is known up front
// (LengthBits up to 30, so no match has length 0 or 1, and Remaining within
// the decompressed size): then the storage reserved at the start never moves. Failures pass through
// unchanged: EReadError when a match's source lies outside the output or a word lies beyond the
// image; EOutOfMemory or EStreamError when the output cannot grow (a match that would take it past
// ByteStream::kMaxSize fails before any byte of it is copied).
inline constexpr int32_t kObserverStep = 1 << 20;
DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output, Console& console,
                       const DecodeOptions& options, OutputObserver* observer = nullptr);
inline DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output,
                              Console& console, DecodePath path = DecodePath::kFast,
                              OutputObserver* observer = nullptr) {
  return DecodeTokens(state, image, output, console, DecodeOptions{.Path = path}, observer);
}

}  // namespace vortanix

#endif  // VORTANIX_DECODER_TOKEN_DECODER_H_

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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common/byte_stream.h"
#include "common/console.h"
#include "decoder/decoder_state.h"

namespace vortanix {

inline constexpr std::string_view kOverrunDiagnostic = "r0=0; r3=1";

class FastPath;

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

// The size of the whole output where it is known before decoding from
// `state` on: OutPos + Remaining, when no token can add more to the output
// than it takes from Remaining (Remaining from 1 to the largest decompressed
// size, so that it cannot wrap, and LengthBits up to 30, so that no match has
// length 0 or 1). Nothing otherwise; then only the ByteStream form of DecodeTokens,
// which grows its output as it goes, decodes the stream.
std::optional<uint32_t> KnownOutputSize(const DecoderState& state);

// How a call of BufferDecoder::Decode ended.
enum class DecodeStatus {
  kComplete,  // Remaining reached 0
  kOverrun,   // a match overran (after the diagnostic line and the wait)
  kPaused,    // OutPos reached the limit asked for; Decode goes on from there
};

// Decodes from `state` into memory that the caller owns, as libdeflate and
// LZ4 take their output, and can pause at an output limit so that the
// caller stores what is final while decoding goes on.
//
// `out` holds `capacity` bytes, at least KnownOutputSize(state) (which must
// be known: std::invalid_argument otherwise), and keeps
// the output from position 0; bytes [0, OutPos) are the output so far.
// Nothing is written at or past `capacity`. Bytes at or past OutPos may hold
// anything between calls; those below it never change again. `state`,
// `image`, `console` and the memory must stay in place until the decoder is
// destroyed, and nothing else may change them meanwhile.
class BufferDecoder {
 public:
  BufferDecoder(DecoderState& state, ByteStream& image, uint8_t* out, size_t capacity,
                Console& console, const DecodeOptions& options = {});
  ~BufferDecoder();
  BufferDecoder(const BufferDecoder&) = delete;
  BufferDecoder& operator=(const BufferDecoder&) = delete;

  // Decodes until OutPos is at `limit` or past it (at a token's end, or at
  // once when it is already there: kPaused), or until decoding ends. The
  // failures are DecodeTokens': after one the decoder must not be used again.
  DecodeStatus Decode(uint32_t limit = UINT32_MAX);

  // The bytes of the output that are final: OutPos.
  uint32_t FinalSize() const { return state_.OutPos; }

 private:
  // The fast path's run before a token; true when it paused.
  bool RunFastPath(uint32_t limit);

  DecoderState& state_;
  ByteStream& image_;
  uint8_t* const out_;
  Console& console_;
  const size_t capacity_;
  const DecodePath path_;
  uint64_t* const fast_stretches_;
  std::unique_ptr<FastPath> fast_;
};

// Decodes from `state` as PrepareDecoder left it into `output`, which must be
// empty. Where the output's size is known up front it is reserved once and
// decoded by a BufferDecoder; otherwise step by step, the output growing as
// it goes. Failures pass through unchanged: ECorruptStream when a match's source
// lies outside the output or a word lies beyond the image; EOutOfMemory or
// EStreamError when the output cannot grow (a match that would take it past
// ByteStream::kMaxSize fails before any byte of it is copied). On every way
// out, the output's size is OutPos.
DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output, Console& console,
                       const DecodeOptions& options);
inline DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output,
                              Console& console, DecodePath path = DecodePath::kFast) {
  return DecodeTokens(state, image, output, console, DecodeOptions{.Path = path});
}

}  // namespace vortanix

#endif  // VORTANIX_DECODER_TOKEN_DECODER_H_

// The token trace: follows a decode through the parser alone, without
// producing its output, for tools that report on a stream (its outcome, how
// far it reads, its tokens) rather than decode it.
//
// Where the fast path's stretches hold, the trace takes their true parse
// from the parser and only counts it; elsewhere it walks token by token with
// GetBits, as the step-by-step decoder does, and watches every field before
// it is read. So it follows Remaining, OutPos and the reader exactly as
// DecodeTokens does, and ends where DecodeTokens ends.
#ifndef VORTANIX_DECODER_TOKEN_TRACE_H_
#define VORTANIX_DECODER_TOKEN_TRACE_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"

namespace vortanix {

// What a trace saw, up to the end or the failure.
struct TokenTrace {
  uint64_t Literals = 0;  // literals written
  uint64_t Matches = 0;   // matches copied
  // A field took bits of a word inside the header (which only a wrap sends
  // reading back to).
  bool ReadHeader = false;
  // A field needed bits after the block budget was spent, and was served
  // zeros instead of stream bits.
  bool Starved = false;
};

// Traces the tokens from `state` on, as PrepareDecoder left it for a header
// at `base`. Leaves `state` as DecodeTokens leaves it and returns how
// decoding ended, without the overrun's console line; throws where
// DecodeTokens throws for the stream itself: ECorruptStream for a match's source
// outside the output or a word beyond the image, EStreamError for an output
// past ByteStream::kMaxSize. Making no output, it never runs out of memory.
// `trace` is filled on every way out.
DecodeEnd TraceTokens(DecoderState& state, ByteStream& image, HeaderBase base, TokenTrace& trace,
                      const DecodeOptions& options = {});

}  // namespace vortanix

#endif  // VORTANIX_DECODER_TOKEN_TRACE_H_

// The fast path: decodes the longest stretch from the DecoderState on that
// it can take whole, and leaves the rest to the step-by-step decoder.
//
// The stretch is where the stream's words follow one another in the image
// (up to the wrap, the spent budget or the image's end), with widths of at
// most kParseMaxWidth bits and the output reserved for all that Remaining
// still expects. Its tokens are parsed in chunks, on worker threads where the
// stretch is long enough, stitched where each chunk's speculative parse meets
// the true one, and executed chunk by chunk behind the stitched parse.
//
// Promises: the fast path stops before any token that ends decoding (Remaining
// reaching 0 or an overrun) or fails (a source outside the output), and at
// the stretch's end; what it leaves in the DecoderState and the output is
// exactly what the step-by-step decoder leaves after the same tokens. It
// changes nothing when its bounds do not hold at once.
#ifndef VORTANIX_DECODER_FAST_PATH_H_
#define VORTANIX_DECODER_FAST_PATH_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"

namespace vortanix {

// Reports to an observer of the output once it has grown past NextAt.
struct ProgressReport {
  OutputObserver* Observer;
  uint32_t NextAt;
  void Report(const ByteStream& output, uint32_t final_size);
};

// Parse stretches shorter than this (in bits) use no worker thread. Measured
// on prefixes of the benchmark's mixed corpus (medians of 300 decodes, one
// thread against two and eight): 157 Kbit of stream decode in 0.10 ms alone
// and 0.15 ms with workers, 537 Kbit in 0.41 ms alone and 0.34 to 0.36 ms
// with them, 2 Mbit in 1.27 ms alone and 0.93 ms on eight threads.
inline constexpr uint64_t kParallelMinBits = uint64_t{1} << 19;

void RunFastPath(DecoderState& state, const ByteStream& image, ByteStream& output,
                 const DecodeOptions& options, ProgressReport* progress);

}  // namespace vortanix

#endif  // VORTANIX_DECODER_FAST_PATH_H_

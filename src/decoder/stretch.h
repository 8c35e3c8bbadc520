// The stretch: where the fast path may parse from a DecoderState on, and
// the reader's fields after the tokens of a stretch up to a bit position.
//
// A stretch is where the stream's words follow one another in the image (up
// to the wrap, the spent budget or the image's end), with widths of at most
// kParseMaxWidth bits. Promises: every token that starts in it takes its
// bits from words of the stretch and its loads (kParseLoadBytes from the
// word it starts in) stay inside the image; StoreReader leaves the fields
// exactly as GetBits would after reading the same bits.
#ifndef VORTANIX_DECODER_STRETCH_H_
#define VORTANIX_DECODER_STRETCH_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "decoder/decoder_state.h"

namespace vortanix {

// Where the fast path may parse: from the bit position of the next token to
// the last position at which a token may start.
struct Stretch {
  uint64_t Start;
  uint64_t LastStart;
};

// The stretch from the DecoderState on, or false when there is none. The
// words follow one another in the image up to the crossing that wraps or the
// last crossing the budget allows, and never past the image's end. The bits
// that GetBits holds must be the rest of the word before BlockOffset, so that
// one bit position describes the reader.
bool FindStretch(const DecoderState& s, const ByteStream& image, Stretch& stretch);

// The reader's fields as GetBits leaves them once the tokens before `pos`
// are read, for a stretch that started in the block at `base` with `budget`
// crossings left: a word is fetched only when a field needs a bit of it, and
// every fetch of a block's last word crosses into the next block.
void StoreReader(DecoderState& state, const uint8_t* image, uint64_t pos, uint32_t base,
                 uint8_t budget);

}  // namespace vortanix

#endif  // VORTANIX_DECODER_STRETCH_H_

// Decoding a whole Vortanix file in memory, for tools that report on a file
// instead of talking to a console.
//
// The output is exactly what vortanix-dec would save for the same file: the
// same library decodes it, with a console that never waits. What vortanix-dec
// shows on its console becomes data here: a file that it rejects or fails on
// throws the same Exception, with the same message text, and the ways of
// decoding that it passes over in silence (or with its diagnostic line) are
// reported as flags.
#ifndef VORTANIX_API_WHOLE_FILE_H_
#define VORTANIX_API_WHOLE_FILE_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/decoder_state.h"

namespace vortanix {

// What the header of a Vortanix file says.
struct HeaderFacts {
  HeaderBase Base = 0;            // 0, or 32 behind a prefix
  uint32_t DecompressedSize = 0;  // header bytes 9 to 11
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
};

struct WholeFileDecode {
  ByteStream Output;  // the bytes vortanix-dec would write
  HeaderFacts Header;
  // A match ran past the decompressed size: vortanix-dec printed its
  // diagnostic line there, and the output ends before that match.
  bool Overrun = false;
  // After a wrap, words were fetched from the header itself and decoded as
  // part of the stream.
  bool WrappedOntoHeader = false;
  // A field needed bits after the block budget was spent, and was served
  // zeros instead of stream bits.
  bool BudgetExhausted = false;
};

// Reads the header of the loaded file `image` (position 0). Throws
// ENotVortanix; pads `image` to whole words as the decoder does.
HeaderFacts ReadHeaderFacts(ByteStream& image);

// Decodes the loaded file `image`. Throws ENotVortanix for a rejected file and
// passes every decoder failure on unchanged (EReadError, EOutOfMemory,
// EStreamError).
WholeFileDecode DecodeWholeFile(ByteStream& image);

}  // namespace vortanix

#endif  // VORTANIX_API_WHOLE_FILE_H_

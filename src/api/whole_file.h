// Decoding a whole Vortanix file in memory, for tools that report on a file
// instead of talking to a console.
//
// The output is exactly what vortanix-dec would save for the same file: the
// same library decodes it, with a console that never waits. What vortanix-dec
// shows on its console becomes data here: a file that it rejects or fails on
// throws the same Exception, with the same message text, and the ways of
// decoding that it passes over in silence (or with its diagnostic line) are
// reported as flags.
//
// A stream found inside a bigger file (a container) is decoded the same way
// from an image that begins at its header, as if the file began there.
#ifndef VORTANIX_API_WHOLE_FILE_H_
#define VORTANIX_API_WHOLE_FILE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/decoder_state.h"

namespace vortanix {

// Where the header may lie in the image.
enum class HeaderPlace {
  kFileStart,   // at 0, or at 32 behind a prefix, as vortanix-dec looks for it
  kImageStart,  // at 0 only: no prefix test at 32
};

// What the header of a Vortanix file says.
struct HeaderFacts {
  HeaderBase Base = 0;            // 0, or 32 behind a prefix
  uint32_t DecompressedSize = 0;  // header bytes 9 to 11
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
  // Header bytes 8, 14 and 15: the decoder ignores them, the application
  // that reads the file may not.
  uint8_t Byte8 = 0;
  uint8_t Byte14 = 0;
  uint8_t Byte15 = 0;
};

// Tokens carried out: literals written and matches copied.
struct TokenCounts {
  uint64_t Literals = 0;
  uint64_t Matches = 0;
};

// A decoder failure, as vortanix-dec would report it: kCorrupt (the stream
// ends early, or a match reaches before the output), kTooLarge (the output
// would pass the largest stream size) or kOutOfMemory.
struct DecodeFailure {
  ErrorKind Kind = ErrorKind::kCorrupt;
  std::string Message;  // the failure's own text
};

// Throws the Exception that `failure` records, of its kind and with its text.
[[noreturn]] void ThrowFailure(const DecodeFailure& failure);

struct WholeFileDecode {
  ByteStream Output;  // the bytes vortanix-dec would write (when kept)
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
  // Bytes from the header's first byte to the end of the last word that the
  // decoder fetched (for a stream that wrapped, RingEnd - HeaderBase), and no
  // further than the end of the image as loaded: the bytes that cutting the
  // stream out of a bigger file has to keep.
  uint32_t Extent = 0;
  uint32_t BlockCrossings = 0;
  // Counted only when asked for, since it takes a second walk of the stream
  // where the output is kept.
  std::optional<TokenCounts> Tokens;
  // Set only by DecodeRecordingFailure: the decoder failed here. Output is
  // then empty; the other fields tell what had been read until then.
  std::optional<DecodeFailure> Failure;
  // The failure came with the next word lying past the image's end: a longer
  // image might have let the stream go on.
  bool ImageRanOut = false;
};

struct DecodeRequest {
  HeaderPlace Place = HeaderPlace::kFileStart;
  bool CountTokens = false;
  // False where only the outcome, the extent and the counts are wanted: the
  // output is then not kept, and where its size is known up front not even
  // made, since the parse alone tells all of them (several times faster).
  bool KeepOutput = true;
};

// Reads the header of the loaded file `image` (position 0). Throws
// ENotVortanix; pads `image` to whole words as the decoder does.
HeaderFacts ReadHeaderFacts(ByteStream& image, HeaderPlace place = HeaderPlace::kFileStart);

// Decodes the loaded file `image`. Throws ENotVortanix for a rejected file and
// passes every decoder failure on with its kind and text (kCorrupt,
// kOutOfMemory, kTooLarge).
WholeFileDecode DecodeWholeFile(ByteStream& image, const DecodeRequest& request = {});

// As DecodeWholeFile, but a decoder failure is recorded in Failure instead of
// thrown, so that a report can still say how far the stream was read. Throws
// only ENotVortanix.
WholeFileDecode DecodeRecordingFailure(ByteStream& image, const DecodeRequest& request = {});

}  // namespace vortanix

#endif  // VORTANIX_API_WHOLE_FILE_H_

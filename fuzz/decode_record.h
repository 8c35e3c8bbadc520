// One whole-file decode, run the way the tool runs it, with everything that
// came out of it kept for comparison: PrepareDecoder's verdict, how
// DecodeTokens ended (or which failure it raised, with its text), the final
// DecoderState, the output and the console calls.
//
// Ending tells the endings apart by the classes the decoder throws, not by
// the library's ErrorKind: the fuzz targets hold the library's kinds, texts
// and -l words against this independent account.
#ifndef VORTANIX_FUZZ_DECODE_RECORD_H_
#define VORTANIX_FUZZ_DECODE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_stream.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"

namespace vortanix::fuzz {

// Every way a run can end. kOtherFailure is never a defined outcome: it
// stands for an exception outside the three kinds a decode may raise.
enum class Ending {
  kNotVortanix,
  kComplete,
  kOverrun,
  kCorrupt,
  kStreamError,
  kOutOfMemory,
  kOtherFailure,
};

std::string_view EndingName(Ending ending);
bool IsFailure(Ending ending);

struct DecodeRecord {
  std::optional<HeaderBase> Base;  // PrepareDecoder's result
  Ending End = Ending::kNotVortanix;
  std::string Message;     // the failure's text, empty otherwise
  DecoderState Initial{};  // as PrepareDecoder left it
  DecoderState State{};    // as the decode left it
  ByteStream Image;        // as padded by PrepareDecoder
  ByteStream Output;
  std::vector<std::string> ConsoleCalls;  // as a testing::RecordingConsole keeps them
};

// The fill of the DecoderState before PrepareDecoder, to see what it wrote.
inline constexpr uint8_t kStateFill = 0xA5;

// Loads `file` into a fresh image, prepares and, unless it is not a Vortanix
// file, decodes it along `path`, or as `options` say.
DecodeRecord RecordDecode(std::span<const uint8_t> file, DecodePath path);
DecodeRecord RecordDecode(std::span<const uint8_t> file, const DecodeOptions& options);

// The same into `record`, whose image and output keep the storage of an
// earlier run: a target that decodes into the same record on every run maps
// and faults in no fresh pages for each declared size, which under the
// sanitizers costs more than most decodes.
void RecordDecode(std::span<const uint8_t> file, DecodePath path, DecodeRecord& record);
void RecordDecode(std::span<const uint8_t> file, const DecodeOptions& options,
                  DecodeRecord& record);

// Both streams' whole content, byte for byte.
bool SameBytes(const ByteStream& a, const ByteStream& b);

// The named fields of the state, one line, for a failure report.
std::string DescribeState(const DecoderState& state);

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_DECODE_RECORD_H_

#include "encoder/decode_check.h"

#include <algorithm>
#include <string>

#include "common/byte_stream.h"
#include "common/console.h"
#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"

namespace vortanix {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw Exception("internal error: the compressed file " + what);
}

// The image position after the last word the reader fetched. A fetch that
// wrapped leaves BlockBase at RingStart; the word before it ended at RingEnd.
uint32_t FetchedEnd(const DecoderState& state) {
  return ReaderWrapped(state) ? state.RingEnd : state.BlockBase + state.BlockOffset;
}

}  // namespace

void CheckDecodesTo(std::span<const uint8_t> file, uint32_t header_base,
                    std::span<const uint8_t> data) {
  ByteStream image;
  image.Write(file.data(), static_cast<int32_t>(file.size()));
  image.SetPosition(0);
  DecoderState state;
  const std::optional<HeaderBase> base = PrepareDecoder(image, state);
  if (!base) Fail("is not recognised");
  if (*base != header_base) Fail("has its header at the wrong offset");
  ByteStream output;
  QuietConsole console;
  DecodeEnd end = DecodeEnd::kComplete;
  try {
    end = DecodeTokens(state, image, output, console);
  } catch (const Exception& failure) {
    Fail("fails to decode: " + failure.Message());
  }
  if (end != (data.empty() ? DecodeEnd::kOverrun : DecodeEnd::kComplete)) {
    Fail("ends decoding the wrong way");
  }
  if (static_cast<size_t>(output.Size()) != data.size() ||
      !std::equal(data.begin(), data.end(), output.Data())) {
    Fail("decodes to different data");
  }
  // Bytes after the file never reach the decoder only where its last word is
  // the file's last; a minimum-size file may hold zero bytes behind it.
  const uint64_t fetched_end = FetchedEnd(state);
  if (fetched_end != file.size() && !(file.size() == kMinFileSize && fetched_end < kMinFileSize)) {
    Fail("ends at byte " + std::to_string(file.size()) + ", but the decoder's last word ends at " +
         std::to_string(fetched_end));
  }
}

}  // namespace vortanix

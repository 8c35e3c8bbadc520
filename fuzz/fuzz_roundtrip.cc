// Fuzzer bytes packed by the compressor with fixed widths and decoded back.
// Input layout: byte 0 gives DistanceBits and byte 1 LengthBits (each taken
// modulo 25), the rest is the data. The data must come back unchanged; a
// refusal is accepted only where the format's limits really are exceeded,
// which is decided here without the compressor's help wherever a smaller
// stream is known to exist.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "decode_record.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "encoder/encoder.h"
#include "fuzz_check.h"

namespace vortanix::fuzz {
namespace {

// Everything the reader can fetch before its budget is spent.
constexpr uint64_t kBudgetStreamBytes = 255 * uint64_t{kBlockSize} - kHeaderSize;

uint64_t StreamBytes(uint64_t bits) {
  return (bits + 31) / 32 * 4;
}

// The most stream bytes a file of `size` decompressed bytes can use: reading
// wraps back to the header where the rounded size plus header is a whole
// number of blocks, and stops after 255 block crossings otherwise.
uint64_t StreamCapacity(uint64_t size) {
  const uint64_t ring = (size + 47) & ~uint64_t{31};
  if (ring % kBlockSize == 0) return std::min(ring - kHeaderSize, kBudgetStreamBytes);
  return kBudgetStreamBytes;
}

// An upper bound on the smallest stream for `data` at these widths, from
// encodings known to exist: every byte a literal, or a stored prefix that
// stays clear of the wrap band followed by literals.
uint64_t KnownStreamBits(std::span<const uint8_t> data, const EncodeOptions& options) {
  uint64_t best = 9 * uint64_t{data.size()};
  const uint64_t ring = (data.size() + 47) & ~uint64_t{31};
  if (ring % kBlockSize == 0 && ring > 48) {
    const size_t prefix = static_cast<size_t>(ring - 48);  // the largest size below the band
    try {
      const EncodeResult stored = EncodeFile(data.first(prefix), options);
      best = std::min(best, stored.StreamBits + 9 * uint64_t{data.size() - prefix});
    } catch (const EncodeError&) {
      // No help from this prefix; the literal bound stands.
    }
  }
  return best;
}

void CheckRefusal(std::span<const uint8_t> data, const EncodeOptions& options,
                  const std::string& message) {
  if (data.size() > kMaxDecompressedSize) return;
  const uint64_t known = StreamBytes(KnownStreamBits(data, options));
  FUZZ_CHECK(known > StreamCapacity(data.size()),
             "refused %zu bytes at widths %u/%u ('%s'), but a stream of %llu bytes fits in %llu",
             data.size(), unsigned{*options.DistanceBits}, unsigned{*options.LengthBits},
             message.c_str(), static_cast<unsigned long long>(known),
             static_cast<unsigned long long>(StreamCapacity(data.size())));
}

void CheckFile(std::span<const uint8_t> data, uint8_t distance_bits, uint8_t length_bits,
               const EncodeResult& result) {
  const std::vector<uint8_t>& file = result.File;
  FUZZ_CHECK(result.DistanceBits == distance_bits && result.LengthBits == length_bits,
             "asked for widths %u/%u, got %u/%u", distance_bits, length_bits, result.DistanceBits,
             result.LengthBits);
  FUZZ_CHECK(result.EmptyInputOverruns == data.empty(), "EmptyInputOverruns is %d for %zu bytes",
             result.EmptyInputOverruns, data.size());
  FUZZ_CHECK(
      file.size() >= kMinFileSize && std::equal(std::begin(kMagic), std::end(kMagic), file.begin()),
      "no header at offset 0");
  const uint32_t size = uint32_t{file[9]} << 16 | uint32_t{file[10]} << 8 | file[11];
  FUZZ_CHECK(size == data.size() && file[12] == distance_bits && file[13] == length_bits,
             "header holds size %u and widths %u/%u", size, file[12], file[13]);
  // The stream's words whole, so that the file ends with the last word the
  // decoder fetches, and no less than the minimum length.
  const uint64_t whole_words =
      std::max<uint64_t>(kHeaderSize + StreamBytes(result.StreamBits), kMinFileSize);
  FUZZ_CHECK(file.size() == whole_words,
             "file of %zu bytes where %llu are needed (%llu stream bits)", file.size(),
             static_cast<unsigned long long>(whole_words),
             static_cast<unsigned long long>(result.StreamBits));
  const uint64_t match_bits = 1 + uint64_t{distance_bits} + length_bits;
  FUZZ_CHECK(result.StreamBits <= (data.empty() ? match_bits : 9 * uint64_t{data.size()}),
             "%llu stream bits, more than all literals",
             static_cast<unsigned long long>(result.StreamBits));

  const DecodeRecord run = RecordDecode(file, DecodePath::kFast);
  FUZZ_CHECK(run.End == (data.empty() ? Ending::kOverrun : Ending::kComplete),
             "decoding the packed file ended with %s %s", std::string(EndingName(run.End)).c_str(),
             run.Message.c_str());
  FUZZ_CHECK(static_cast<size_t>(run.Output.Size()) == data.size() &&
                 (data.empty() || std::memcmp(run.Output.Data(), data.data(), data.size()) == 0),
             "decoded %d bytes that differ from the %zu packed", run.Output.Size(), data.size());

  // The decoder read exactly the stream the compressor says it wrote.
  const DecoderState& s = run.State;
  if (!ReaderWrapped(s) && !ReaderExhausted(s)) {
    const uint64_t words = (uint64_t{s.BlockBase} + s.BlockOffset - kHeaderSize) / 4;
    const uint64_t bits_read = words * 32 - s.BitsLeft;
    FUZZ_CHECK(bits_read == result.StreamBits, "the decoder read %llu bits of %llu",
               static_cast<unsigned long long>(bits_read),
               static_cast<unsigned long long>(result.StreamBits));
    // Nothing appended to the file could reach the decoder.
    const uint64_t fetched_end = uint64_t{s.BlockBase} + s.BlockOffset;
    FUZZ_CHECK(
        fetched_end == file.size() || (file.size() == kMinFileSize && fetched_end < file.size()),
        "the file ends at %zu, the last word fetched at %llu", file.size(),
        static_cast<unsigned long long>(fetched_end));
  }
}

}  // namespace
}  // namespace vortanix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vortanix;
  using namespace vortanix::fuzz;
  if (size < 2) return 0;
  const uint8_t distance_bits = static_cast<uint8_t>(bytes[0] % 25);
  const uint8_t length_bits = static_cast<uint8_t>(bytes[1] % 25);
  const std::span<const uint8_t> data(bytes + 2, size - 2);

  EncodeOptions options;
  options.DistanceBits = distance_bits;
  options.LengthBits = length_bits;
  try {
    CheckFile(data, distance_bits, length_bits, EncodeFile(data, options));
  } catch (const EncodeError& refusal) {
    CheckRefusal(data, options, refusal.Message());
  }
  return 0;
}

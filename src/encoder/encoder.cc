#include "encoder/encoder.h"

#include <algorithm>
#include <string>

#include "decoder/decoder_state.h"
#include "encoder/bit_writer.h"
#include "encoder/decode_check.h"
#include "encoder/stream_limits.h"
#include "encoder/width_choice.h"

namespace vortanix {

std::string Grouped(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

namespace {

void CheckWidth(const std::optional<uint8_t>& width, const char* name) {
  if (width && *width > kMaxEncoderWidth) {
    throw EncodeError(std::string(name) + " must be 0 to " + std::to_string(kMaxEncoderWidth) +
                      ", not " + std::to_string(*width));
  }
}

WidthRange RangeOf(const EncodeOptions& options) {
  WidthRange range;
  if (options.DistanceBits) range.MinDistanceBits = range.MaxDistanceBits = *options.DistanceBits;
  if (options.LengthBits) range.MinLengthBits = range.MaxLengthBits = *options.LengthBits;
  return range;
}

std::string WidthsText(Widths widths) {
  return "distance bits " + std::to_string(widths.DistanceBits) + " and length bits " +
         std::to_string(widths.LengthBits);
}

// Refuses a stream that the reader would not fetch whole.
void CheckStreamFits(const EncodedStream& stream, uint32_t size, bool chosen) {
  const StreamLimit limit = StreamLimitFor(size);
  const uint64_t words = (stream.Bits + 31) / 32;
  if (words <= limit.MaxWords) return;
  const std::string needs =
      "the stream takes " + Grouped(words * 4) + " bytes with " + WidthsText(stream.Chosen);
  std::string reach;
  if (limit.WrapBound) {
    reach = "for data of " + Grouped(size) +
            " bytes the decompressor wraps back to the header after " +
            Grouped(limit.MaxWords * 4) + " bytes of stream";
  } else {
    reach = "the decompressor reads at most " + Grouped(limit.MaxWords * 4) + " bytes of stream";
  }
  if (chosen) {
    throw EncodeError("no choice of widths fits: even the smallest stream, " + Grouped(words * 4) +
                      " bytes with " + WidthsText(stream.Chosen) + ", is too long; " + reach);
  }
  throw EncodeError(needs + ", but " + reach);
}

// The stream goes in whole: the reader fetches a word only when a field needs
// its bits, so the last word fetched is the stream's last, and the file ends
// with it. Cutting zero bytes from that word would leave it to the decoder's
// padding, and whatever follows the file (the next file of an archive, a
// container's padding) would take their place in the decoded bytes. Zero
// bytes up to the minimum file size lie beyond every word fetched.
void AppendWholeWords(std::vector<uint8_t>& file, std::span<const uint8_t> stream) {
  file.insert(file.end(), stream.begin(), stream.end());
  if (file.size() < kMinFileSize) file.resize(kMinFileSize, 0);
}

}  // namespace

EncodeResult EncodeFile(std::span<const uint8_t> data, const EncodeOptions& options) {
  if (data.size() > kMaxDecompressedSize) {
    throw EncodeError("the data is " + Grouped(data.size()) +
                      " bytes; a Vortanix file holds at most " + Grouped(kMaxDecompressedSize));
  }
  CheckWidth(options.DistanceBits, "distance bits");
  CheckWidth(options.LengthBits, "length bits");
  if (options.Prefix && std::equal(std::begin(kMagic), std::end(kMagic), options.Prefix->begin())) {
    throw EncodeError(
        "the prefix must not begin with \"Vortanix\": the decompressor would take it "
        "for the header");
  }
  const uint32_t size = static_cast<uint32_t>(data.size());
  WorkMeter meter(options.Progress, size);
  meter.Advance(EncodePhase::kSorting, 0);
  // Decoding costs a few nanoseconds a byte.
  constexpr double kCheckWork = 6;
  meter.Expect(size * kCheckWork);

  EncodedStream stream;
  EncodeResult result;
  if (data.empty()) {
    // The decoder always decodes one token; a match with zero fields is the
    // shortest one, and it overruns before copying anything.
    stream.Chosen = Widths{options.DistanceBits.value_or(0), options.LengthBits.value_or(0)};
    BitWriter bits;
    bits.Append(0, 1);
    bits.Append(0, static_cast<uint32_t>(stream.Chosen.DistanceBits));
    bits.Append(0, static_cast<uint32_t>(stream.Chosen.LengthBits));
    stream.Bits = bits.BitCount();
    stream.Bytes = std::move(bits).Finish();
    result.EmptyInputOverruns = true;
  } else {
    stream = EncodeWithBestWidths(data, RangeOf(options), options.Threads, &meter);
    CheckStreamFits(stream, size, !options.DistanceBits || !options.LengthBits);
  }

  result.File =
      FileFromStream(stream.Bytes, size, static_cast<uint8_t>(stream.Chosen.DistanceBits),
                     static_cast<uint8_t>(stream.Chosen.LengthBits), options.Prefix, options.Spare);
  meter.Advance(EncodePhase::kChecking, 0);
  CheckDecodesTo(result.File, options.Prefix ? kPrefixSize : 0, data);
  meter.Finish(EncodePhase::kChecking);
  result.DistanceBits = static_cast<uint8_t>(stream.Chosen.DistanceBits);
  result.LengthBits = static_cast<uint8_t>(stream.Chosen.LengthBits);
  result.StreamBits = stream.Bits;
  return result;
}

std::vector<uint8_t> FileFromStream(std::span<const uint8_t> stream, uint32_t size,
                                    uint8_t distance_bits, uint8_t length_bits,
                                    const std::optional<std::array<uint8_t, 32>>& prefix,
                                    const SpareHeaderBytes& spare) {
  std::vector<uint8_t> file;
  if (prefix) file.assign(prefix->begin(), prefix->end());
  file.insert(file.end(), std::begin(kMagic), std::end(kMagic));
  const uint8_t header_rest[8] = {spare.Byte8,
                                  static_cast<uint8_t>(size >> 16),
                                  static_cast<uint8_t>(size >> 8),
                                  static_cast<uint8_t>(size),
                                  distance_bits,
                                  length_bits,
                                  spare.Byte14,
                                  spare.Byte15};
  file.insert(file.end(), std::begin(header_rest), std::end(header_rest));
  AppendWholeWords(file, stream);
  return file;
}

}  // namespace vortanix

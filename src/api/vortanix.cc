/*
 * Offers the library's public calls (decode a whole file, decode at an offset, scan a container,
 * read an original's settings, encode), each run inside Translated so that the library's Exception
 * family and std::bad_alloc leave only as the public Error. Decoding copies the input into a
 * ByteStream image that reads from position 0, runs DecodeWholeFile, and copies the output and
 * header facts into a DecodedFile. Scan reads through a MemorySource instead and converts every
 * ScannedStream it finds into a FoundStream. Encode checks both widths before it calls EncodeFile.
 */
#include "vortanix/vortanix.h"

#include <new>

#include "api/stream_scan.h"
#include "api/whole_file.h"
#include "common/byte_source.h"
#include "common/byte_stream.h"
#include "common/errors.h"
#include "encoder/encoder.h"

namespace vortanix {
namespace {

// Runs `work` and turns the library's own failures into the public Error.
template <typename Work>
auto Translated(Work work) {
  try {
    return work();
  } catch (const Exception& error) {
    // The kind and the message text pass through unchanged, so callers see the same kind and text
    // that the decoder reported.
    throw Error(error.Kind(), error.Message());
  } catch (const std::bad_alloc&) {
    // A std::bad_alloc carries no kind, so an EOutOfMemory is made only to supply the
    // out-of-memory kind and its standard message.
    const EOutOfMemory error;
    throw Error(error.Kind(), error.Message());
  }
}

// An absent width stays absent; a given one must lie in 0 to kMaxEncoderWidth, and `name` begins
// the message, as in "the distance width of -1 is out of range (0 to …)".
std::optional<uint8_t> Width(const std::optional<int>& width, std::string_view name) {
  if (!width) return std::nullopt;
  if (*width < 0 || *width > kMaxEncoderWidth) {
    throw Error(ErrorKind::kRefused, std::string(name) + " of " + std::to_string(*width) +
                                         " is out of range (0 to " +
                                         std::to_string(kMaxEncoderWidth) + ")");
  }
  return static_cast<uint8_t>(*width);
}

ByteStream ImageOf(std::span<const uint8_t> bytes) {
  // The check comes before the int32_t cast below, since a span longer than kMaxSize would
  // otherwise be written with a truncated count.
  if (bytes.size() > static_cast<uint64_t>(ByteStream::kMaxSize)) throw EStreamError();
  ByteStream image;
  image.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Write leaves the position at the end, and the decoder reads the image from position 0.
  image.SetPosition(0);
  return image;
}

// What DecodedFile and FoundStream both tell of a decoded stream.
template <typename Result>
void FillFacts(const WholeFileDecode& decoded, Result& result) {
  result.DecompressedSize = decoded.Header.DecompressedSize;
  result.DistanceBits = decoded.Header.DistanceBits;
  result.LengthBits = decoded.Header.LengthBits;
  result.HeaderByte8 = decoded.Header.Byte8;
  result.HeaderByte14 = decoded.Header.Byte14;
  result.HeaderByte15 = decoded.Header.Byte15;
  result.Extent = decoded.Extent;
  result.Overrun = decoded.Overrun;
  result.WrappedOntoHeader = decoded.WrappedOntoHeader;
  result.BudgetExhausted = decoded.BudgetExhausted;
}

DecodedFile ResultOf(const WholeFileDecode& decoded, uint64_t offset) {
  DecodedFile result;
  result.Data.assign(decoded.Output.Data(), decoded.Output.Data() + decoded.Output.Size());
  // The header's base is relative to the image, so the offset the image was cut at is added:
  // DecodeAt at 100 with base 0 gives 100, and Decode of a prefixed file gives 0 + 32.
  result.HeaderOffset = offset + decoded.Header.Base;
  FillFacts(decoded, result);
  return result;
}

FoundStream FoundOf(const ScannedStream& found) {
  FoundStream result;
  const WholeFileDecode& decoded = found.Decoded;
  result.Offset = found.Offset;
  result.After = found.After;
  FillFacts(decoded, result);
  // An unrecognised stream reports ENotVortanix's kind and text; otherwise a recorded decoder
  // failure is passed on, and with neither, Failure keeps its default.
  if (!found.Recognised) {
    const ENotVortanix rejected;
    result.Failure = rejected.Kind();
    result.FailureMessage = rejected.Message();
  } else if (decoded.Failure) {
    result.Failure = decoded.Failure->Kind;
    result.FailureMessage = decoded.Failure->Message;
  }
  result.Outcome = OutcomeName(found);
  return result;
}

}  // namespace

DecodedFile Decode(std::span<const uint8_t> file) {
  return Translated([&] {
    ByteStream image = ImageOf(file);
    return ResultOf(DecodeWholeFile(image), 0);
  });
}

DecodedFile DecodeAt(std::span<const uint8_t> file, uint64_t offset) {
  return Translated([&] {
    // An offset equal to the size gives an empty image, which is then rejected as too short to be
    // a Vortanix file.
    if (offset > file.size()) throw ENotVortanix();
    // The reader fetches nothing from further on, so the rest need not be copied.
    const std::span<const uint8_t> rest = file.subspan(static_cast<size_t>(offset));
    ByteStream image = ImageOf(rest.first(std::min<size_t>(rest.size(), kStreamImageLimit)));
    // kImageStart requires the header at the slice's first byte and does not look for it behind a
    // prefix at 32.
    return ResultOf(DecodeWholeFile(image, {HeaderPlace::kImageStart, false}), offset);
  });
}

std::vector<FoundStream> Scan(std::span<const uint8_t> container) {
  return Translated([&] {
    MemorySource source(container);
    const ScanResult scanned = ScanStreams(source, false);
    std::vector<FoundStream> streams;
    streams.reserve(scanned.Streams.size());
    for (const ScannedStream& found : scanned.Streams) streams.push_back(FoundOf(found));
    return streams;
  });
}

EncodeSettings SettingsLike(std::span<const uint8_t> original) {
  return Translated([&] {
    // The header lies within the first 48 bytes, and nothing else is needed.
    ByteStream image = ImageOf(original.first(std::min<size_t>(original.size(), kMinFileSize)));
    const HeaderFacts header = ReadHeaderFacts(image);
    EncodeSettings settings;
    settings.DistanceBits = header.DistanceBits;
    settings.LengthBits = header.LengthBits;
    // Both results are discarded: the calls only refuse an original whose widths the encoder could
    // not reproduce.
    Width(settings.DistanceBits, "the original's distance width");
    Width(settings.LengthBits, "the original's length width");
    // A base of kPrefixSize means the header was found behind a prefix, so the original holds at
    // least that many bytes to copy.
    if (header.Base == kPrefixSize) {
      settings.Prefix.emplace();
      std::copy_n(original.begin(), kPrefixSize, settings.Prefix->begin());
    }
    settings.HeaderByte8 = header.Byte8;
    settings.HeaderByte14 = header.Byte14;
    settings.HeaderByte15 = header.Byte15;
    return settings;
  });
}

EncodedFile Encode(std::span<const uint8_t> data, const EncodeSettings& settings) {
  EncodeOptions options;
  // These checks run outside Translated, so an out-of-range width throws its Error directly,
  // before any encoding starts.
  options.DistanceBits = Width(settings.DistanceBits, "the distance width");
  options.LengthBits = Width(settings.LengthBits, "the length width");
  options.Prefix = settings.Prefix;
  // Header bytes 8, 14 and 15 are carried over as given.
  options.Spare = {settings.HeaderByte8, settings.HeaderByte14, settings.HeaderByte15};
  return Translated([&] {
    EncodeResult encoded = EncodeFile(data, options);
    EncodedFile result;
    result.File = std::move(encoded.File);
    result.DistanceBits = encoded.DistanceBits;
    result.LengthBits = encoded.LengthBits;
    result.EmptyInputOverruns = encoded.EmptyInputOverruns;
    return result;
  });
}

std::string_view Version() {
  return VORTANIX_VERSION_STRING;
}

}  // namespace vortanix

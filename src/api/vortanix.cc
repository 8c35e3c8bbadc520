#include "vortanix/vortanix.h"

#include <new>

#include "api/whole_file.h"
#include "common/byte_stream.h"
#include "common/errors.h"
#include "encoder/encoder.h"

#ifndef VORTANIX_VERSION
#define VORTANIX_VERSION "unknown"
#endif

namespace vortanix {
namespace {

// Runs `work` and turns the library's own failures into the public Error.
template <typename Work>
auto Translated(Work work) {
  try {
    return work();
  } catch (const ENotVortanix& error) {
    throw Error(ErrorKind::kNotVortanix, error.Message());
  } catch (const EReadError& error) {
    throw Error(ErrorKind::kCorrupt, error.Message());
  } catch (const EStreamError& error) {
    throw Error(ErrorKind::kTooLarge, error.Message());
  } catch (const EOutOfMemory& error) {
    throw Error(ErrorKind::kOutOfMemory, error.Message());
  } catch (const EncodeError& error) {
    throw Error(ErrorKind::kRefused, error.Message());
  } catch (const Exception& error) {
    throw Error(ErrorKind::kInternal, error.Message());
  } catch (const std::bad_alloc&) {
    throw Error(ErrorKind::kOutOfMemory, EOutOfMemory().Message());
  }
}

std::optional<uint8_t> Width(const std::optional<int>& width, std::string_view name) {
  if (!width) return std::nullopt;
  if (*width < 0 || *width > kMaxEncoderWidth) {
    throw Error(ErrorKind::kRefused, std::string(name) + " of " + std::to_string(*width) +
                                         " is out of range (0 to " +
                                         std::to_string(kMaxEncoderWidth) + ")");
  }
  return static_cast<uint8_t>(*width);
}

}  // namespace

DecodedFile Decode(std::span<const uint8_t> file) {
  return Translated([&] {
    if (file.size() > static_cast<uint64_t>(ByteStream::kMaxSize)) throw EStreamError();
    ByteStream image;
    image.Write(file.data(), static_cast<int32_t>(file.size()));
    image.SetPosition(0);
    const WholeFileDecode decoded = DecodeWholeFile(image);
    DecodedFile result;
    result.Data.assign(decoded.Output.Data(), decoded.Output.Data() + decoded.Output.Size());
    result.HeaderOffset = decoded.Header.Base;
    result.DecompressedSize = decoded.Header.DecompressedSize;
    result.DistanceBits = decoded.Header.DistanceBits;
    result.LengthBits = decoded.Header.LengthBits;
    result.Overrun = decoded.Overrun;
    result.WrappedOntoHeader = decoded.WrappedOntoHeader;
    result.BudgetExhausted = decoded.BudgetExhausted;
    return result;
  });
}

EncodedFile Encode(std::span<const uint8_t> data, const EncodeSettings& settings) {
  EncodeOptions options;
  options.DistanceBits = Width(settings.DistanceBits, "the distance width");
  options.LengthBits = Width(settings.LengthBits, "the length width");
  options.Prefix = settings.Prefix;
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
  return VORTANIX_VERSION;
}

}  // namespace vortanix

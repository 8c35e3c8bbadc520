// Vortanix in memory: decode a whole Vortanix file, or write the smallest
// Vortanix file for some data.
//
// Decoding is exactly what the vortanix-dec tool does with the same file,
// byte for byte, without its console: where vortanix-dec shows its overrun
// line, Decode says so in the result. Encoding picks the token sequence with
// the fewest bits for the widths (by default the pair of widths that gives
// the smallest file) and checks the file by decoding it before returning it.
//
// Every failure is a vortanix::Error, whose message is the one the tools
// print. The functions are safe to call from several threads at once.
#ifndef VORTANIX_VORTANIX_H_
#define VORTANIX_VORTANIX_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vortanix {

enum class ErrorKind {
  kNotVortanix,  // shorter than 48 bytes, or no "Vortanix" at offset 0 or 32
  kCorrupt,      // the stream ends early or a match reaches before the output
  kTooLarge,     // beyond what a Vortanix file or the decoder can hold
  kRefused,      // the data cannot be stored as asked (size, widths, limits)
  kOutOfMemory,
  kInternal,  // a file that did not decode back to its data: a bug
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind Kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

struct DecodedFile {
  std::vector<uint8_t> Data;      // what vortanix-dec would write
  uint32_t HeaderOffset = 0;      // 0, or 32 behind a prefix
  uint32_t DecompressedSize = 0;  // as the header states it
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
  bool Overrun = false;            // the last match ran past the size (Data ends before it)
  bool WrappedOntoHeader = false;  // the stream ran onto the header, decoded as stream data
  bool BudgetExhausted = false;    // the stream needed bits beyond what the reader fetches
};

// Decodes a whole Vortanix file. Throws Error.
DecodedFile Decode(std::span<const uint8_t> file);

struct EncodeSettings {
  // Fixed widths, each 0 to 24; unset lets the encoder choose the best pair.
  std::optional<int> DistanceBits;
  std::optional<int> LengthBits;
  // 32 bytes put in front of the header; they must not begin with "Vortanix".
  std::optional<std::array<uint8_t, 32>> Prefix;
};

struct EncodedFile {
  std::vector<uint8_t> File;  // the whole Vortanix file
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
  // Empty data can only be stored as one match that overruns at once: Decode
  // gives it back with Overrun set.
  bool EmptyInputOverruns = false;
};

// Writes the smallest Vortanix file for `data` (at most 16,777,215 bytes).
// Throws Error.
EncodedFile Encode(std::span<const uint8_t> data, const EncodeSettings& settings = {});

// The library's version, "MAJOR.MINOR.PATCH".
std::string_view Version();

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_H_

// Vortanix in memory: decode a whole Vortanix file, write the smallest
// Vortanix file for some data, or find the Vortanix streams inside a bigger
// file (a container) and decode them where they lie.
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

#include "vortanix/export.h"
#include "vortanix/version.h"

namespace vortanix {

// How a decode, an encode or a file operation fails: the one list of failure
// kinds, which the library's Error and the tools' messages share. The first
// six are what the library itself throws; the rest are the tools' file and
// console operations. New kinds are only ever added at the end.
enum class ErrorKind {
  kNotVortanix,  // shorter than 48 bytes, or no "Vortanix" at offset 0 or 32
  kCorrupt,      // the stream ends early or a match reaches before the output
  kTooLarge,     // beyond what a Vortanix file or the decoder can hold
  kRefused,      // the data cannot be stored as asked (size, widths, limits)
  kOutOfMemory,
  kInternal,  // a broken internal check, such as a file that did not decode back: a bug
  kOpen,      // an input cannot be opened
  kCreate,    // an output cannot be created, or one is in the way
  kRead,      // a file delivered fewer bytes than asked, or changed while read
  kWrite,     // a write stored nothing more
  kRemove,    // a name cannot be removed
  kConsole,   // a console read or write was refused
  kUsage,     // the command line asks for what cannot be done
};

class VORTANIX_API Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind Kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

struct DecodedFile {
  std::vector<uint8_t> Data;      // what vortanix-dec would write
  uint64_t HeaderOffset = 0;      // 0, or 32 behind a prefix; the offset given to DecodeAt
  uint32_t DecompressedSize = 0;  // as the header states it
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
  bool Overrun = false;            // the last match ran past the size (Data ends before it)
  bool WrappedOntoHeader = false;  // the stream ran onto the header, decoded as stream data
  bool BudgetExhausted = false;    // the stream needed bits beyond what the reader fetches
  // Header bytes 8, 14 and 15: the decoder ignores them, the application that
  // reads the file may not (see SettingsLike).
  uint8_t HeaderByte8 = 0;
  uint8_t HeaderByte14 = 0;
  uint8_t HeaderByte15 = 0;
  // Bytes from the header's first byte to the end of the last word that the
  // decoder fetched (for a stream that wrapped, the ring's end), within the
  // file: what cutting the stream out of a bigger file has to keep.
  uint32_t Extent = 0;
};

// Decodes a whole Vortanix file. Throws Error.
VORTANIX_API DecodedFile Decode(std::span<const uint8_t> file);

// Decodes the stream whose header is at byte `offset` of `file`, exactly as if
// the file began there (no prefix test at offset + 32). HeaderOffset is then
// `offset`. Throws Error.
VORTANIX_API DecodedFile DecodeAt(std::span<const uint8_t> file, uint64_t offset);

// A stream found by Scan.
struct FoundStream {
  uint64_t Offset = 0;  // of the header in the container
  // The header's fields; all 0 when fewer than 48 bytes follow the magic.
  uint32_t DecompressedSize = 0;
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
  uint8_t HeaderByte8 = 0;
  uint8_t HeaderByte14 = 0;
  uint8_t HeaderByte15 = 0;
  uint32_t Extent = 0;  // as in DecodedFile; 0 when nothing was decoded
  // Bytes of the container behind the extent: up to the next stream found at
  // or after the extent's end, or up to the container's end.
  uint64_t After = 0;
  bool Overrun = false;
  bool WrappedOntoHeader = false;
  bool BudgetExhausted = false;
  // Set when the stream does not decode (often a magic that is only data):
  // its kind and the message Decode would throw.
  std::optional<ErrorKind> Failure;
  std::string FailureMessage;
  // In one word, as `vortanix -l` shows it: "ok"; "overrun", "wrap" and
  // "budget", joined by '+' where several happened; or the failure:
  // "corrupt", "too-large", "out-of-memory", or "not-vortanix" when fewer
  // than 48 bytes follow the magic.
  std::string Outcome;
};

// Every offset of `container` at which "Vortanix" starts, each decoded as
// DecodeAt would, in offset order. A stream that fails is reported, not
// thrown; DecodeAt(container, stream.Offset) gives a good stream's data.
// Works in memory bounded by the largest image a stream can need, whatever
// the container's size.
VORTANIX_API std::vector<FoundStream> Scan(std::span<const uint8_t> container);

struct EncodeSettings {
  // Fixed widths, each 0 to 24; unset lets the encoder choose the best pair.
  std::optional<int> DistanceBits;
  std::optional<int> LengthBits;
  // 32 bytes put in front of the header; they must not begin with "Vortanix".
  std::optional<std::array<uint8_t, 32>> Prefix;
  // Header bytes 8, 14 and 15, which the decoder ignores.
  uint8_t HeaderByte8 = 0;
  uint8_t HeaderByte14 = 0;
  uint8_t HeaderByte15 = 0;
};

// Settings that make Encode write a file like the Vortanix file `original`,
// so that an application that reads the original accepts the new one: its
// prefix (when its header is at 32), its header bytes 8, 14 and 15 and both
// its widths. Throws Error (kNotVortanix; kRefused for widths above 24).
VORTANIX_API EncodeSettings SettingsLike(std::span<const uint8_t> original);

struct EncodedFile {
  std::vector<uint8_t> File;  // the whole Vortanix file
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
  // Empty data can only be stored as one match that overruns at once: Decode
  // gives it back with Overrun set.
  bool EmptyInputOverruns = false;
};

// Writes the smallest Vortanix file for `data` (at most 16,777,215 bytes).
// The stream is stored in whole 32-bit words, so the file ends with the last
// word that the decoder fetches (and is at least 48 bytes): whatever follows
// it (the next file of an archive, a container's padding) never changes what
// it decodes to, and its Extent plus HeaderOffset is its size where that is
// over 48 bytes. Throws Error.
VORTANIX_API EncodedFile Encode(std::span<const uint8_t> data, const EncodeSettings& settings = {});

// The version of the library the program runs with, "MAJOR.MINOR.PATCH";
// VORTANIX_VERSION_STRING is that of the headers it was compiled with.
VORTANIX_API std::string_view Version();

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_H_

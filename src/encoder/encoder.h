// The compressor: writes the smallest Vortanix file for given data.
//
// For fixed widths the token sequence is optimal (a literal costs 9 bits, a
// match 1 + DistanceBits + LengthBits bits); with automatic widths the pair
// that gives the smallest file is chosen exactly. A file is the header and
// the stream in whole 32-bit words: it ends with the last word the decoder
// fetches, so bytes behind it (in an archive, a container) change nothing.
// Every file is decoded in memory with the project's own decoder, compared
// with the data and checked to end there before it is handed out.
//
// The work of one file is spread over the threads asked for. Its memory peaks
// below kEncoderPeakBytesPerByte (about 11.6 bytes per byte of data, the data
// itself included), whatever the widths. What each table costs, for n bytes
// of data (match_finder.h and optimal_parse.h say more):
//
//   the data                                      n (the caller's)
//   a distance per position, one window at a time 3n
//   the lengths, as steps of the reach            at most n/4
//   the whole data sorted (windows from n/8 on)   3n starts + 3n common
//                                                 prefixes by rank (9n while
//                                                 built, before the distances)
//   sorted segments (narrower windows)            within 6n together
//   a parse pass of eight pairs                   a ring of 2^LengthBits + 2
//                                                 slots of 32 bytes, in pieces
//                                                 of at most 256 KiB a thread
//   the bound                                     256 KiB a thread
//   a parse alone (wider length fields)           4 bytes a slot, at most 4n
//   the chosen parse, to write the stream         n/8 (a byte a position
//                                                 where matches cost under 9
//                                                 bits), and the stream
//   the check                                     the file and n decoded
#ifndef VORTANIX_ENCODER_ENCODER_H_
#define VORTANIX_ENCODER_ENCODER_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "encoder/work_meter.h"

namespace vortanix {

// The data cannot be stored as asked: too large, widths out of range, or a
// conflict with the reader's block budget or wrap point. The message says
// which, in plain words.
class EncodeError : public Exception {
 public:
  explicit EncodeError(std::string message) : Exception(ErrorKind::kRefused, std::move(message)) {}
};

inline constexpr uint8_t kMaxEncoderWidth = 24;

// The most memory EncodeFile takes, in bytes per byte of data (the data
// included), for any widths: for planning how many files fit at once.
inline constexpr uint64_t kEncoderPeakBytesPerByte = 12;

// Header bytes 8, 14 and 15. The decoder ignores them, but the application
// that reads a repacked file may not, so they can be copied from an original.
struct SpareHeaderBytes {
  uint8_t Byte8 = 0;
  uint8_t Byte14 = 0;
  uint8_t Byte15 = 0;
};

struct EncodeOptions {
  // Fixed widths, each 0 to 24; nullopt lets the encoder choose.
  std::optional<uint8_t> DistanceBits;
  std::optional<uint8_t> LengthBits;
  // Bytes written before the header; their first eight must not be the magic.
  std::optional<std::array<uint8_t, 32>> Prefix;
  SpareHeaderBytes Spare;
  // Threads for this one file: 0 for one per core.
  unsigned Threads = 0;
  // Called now and then with the phase under way and the share of the work
  // done, which grows in proportion to the time the work takes; the last
  // call says done == total.
  std::function<void(const EncodeProgress& progress)> Progress;
};

struct EncodeResult {
  std::vector<uint8_t> File;  // the whole Vortanix file
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
  uint64_t StreamBits = 0;  // bits of tokens in the stream
  // Empty data can only be stored as one match that overruns at once; the
  // decompressor then shows its diagnostic line for this file.
  bool EmptyInputOverruns = false;
};

// Throws EncodeError on a refusal and Exception("internal error: ...") when
// the in-memory check fails; nothing is returned then.
EncodeResult EncodeFile(std::span<const uint8_t> data, const EncodeOptions& options = {});

// A size as the encoder's messages write it: 8355824 -> "8,355,824".
std::string Grouped(uint64_t value);

// The file that EncodeFile makes of `stream`, the whole words a bit writer
// left for data of `size` bytes at these widths: the prefix if any, the
// header, the stream, and zero bytes up to the minimum file size. The file
// thus ends with the last word that the decoder fetches (or is 48 bytes), and
// no byte after it can change what it decodes to. Nothing is checked, so it
// also sizes the file of a parse that EncodeFile would not choose.
std::vector<uint8_t> FileFromStream(std::span<const uint8_t> stream, uint32_t size,
                                    uint8_t distance_bits, uint8_t length_bits,
                                    const std::optional<std::array<uint8_t, 32>>& prefix = {},
                                    const SpareHeaderBytes& spare = {});

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_ENCODER_H_

// The public library, vortanix/vortanix.h, held to the step-by-step decoder
// and to its own promises. Byte 0 of the input chooses what is tried:
//
// - even: the rest is a file for Decode, whose result (bytes, header facts
//   and bytes, overrun, wrap onto the header, spent budget, extent) or
//   failure (kind and text) must be what the step-by-step decoder gives and
//   what a walk of its fields sees; DecodeAt the first magic after the start
//   (with bit 1 of byte 0) must be the same for the file that begins there;
// - odd: byte 1 holds flags, bytes 2 and 3 a pair of widths (each taken
//   modulo 25), then header bytes 8, 14 and 15 if flag 5 says so, the 32
//   bytes of a prefix if flag 0 says so, then the data (at most kMaxData
//   bytes). Encode with automatic widths (or one width
//   fixed to the pair's, flags 1 and 2) and Encode at the fixed pair must
//   both give files that decode back to the data behind the prefix, and the
//   automatic one may take no more stream bits than the fixed pair, nor as
//   many with a pair that comes later in the order (DistanceBits, then
//   LengthBits); where no pair fits, the fixed one may not either. Flag 3
//   puts the magic at the prefix's start, flag 4 asks the automatic call for
//   raw width bytes: both must be refused.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "decode_record.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "fuzz_check.h"
#include "public_errors.h"
#include "stream_facts.h"
#include "vortanix/vortanix.h"

namespace vortanix::fuzz {
namespace {

// Automatic widths parse the data at many pairs: longer data would make each
// run slower than the time its coverage is worth. Two blocks' wrap band fits.
constexpr size_t kMaxData = 65536;

// `decoded` is what Decode (or DecodeAt `offset`) gave for `file`, the bytes
// from that offset on.
void CheckDecoded(std::span<const uint8_t> file, uint64_t offset,
                  const std::optional<DecodedFile>& decoded, const Error* error) {
  static DecodeRecord exact;
  RecordDecode(file, DecodePath::kExact, exact);
  FUZZ_CHECK(exact.End != Ending::kOtherFailure, "the step-by-step decoder failed: %s",
             exact.Message.c_str());
  const std::optional<ErrorKind> expected_kind = KindFor(exact.End);
  if (error != nullptr) {
    FUZZ_CHECK(expected_kind.has_value(), "Decode failed with %s ('%s'), the decoder ended %s",
               KindName(error->Kind()), error->what(), std::string(EndingName(exact.End)).c_str());
    FUZZ_CHECK(error->Kind() == *expected_kind, "Decode failed with %s where %s was due",
               KindName(error->Kind()), KindName(*expected_kind));
    const std::string expected_text =
        exact.End == Ending::kNotVortanix ? std::string(kRejection) : exact.Message;
    FUZZ_CHECK(error->what() == expected_text, "Decode says '%s', the decoder '%s'", error->what(),
               expected_text.c_str());
    return;
  }
  FUZZ_CHECK(!expected_kind.has_value(), "Decode succeeded where the decoder ended %s",
             std::string(EndingName(exact.End)).c_str());
  const DecodedFile& d = *decoded;
  FUZZ_CHECK(
      d.Data.size() == static_cast<size_t>(exact.Output.Size()) &&
          (d.Data.empty() || std::memcmp(d.Data.data(), exact.Output.Data(), d.Data.size()) == 0),
      "Decode gave %zu bytes, the decoder %d other ones", d.Data.size(), exact.Output.Size());
  FUZZ_CHECK(d.Overrun == (exact.End == Ending::kOverrun), "Overrun is %d, the decoder ended %s",
             d.Overrun, std::string(EndingName(exact.End)).c_str());
  const DecoderState& initial = exact.Initial;
  const HeaderBase base = *exact.Base;
  FUZZ_CHECK(d.HeaderOffset == offset + base && d.DecompressedSize == initial.Remaining &&
                 d.DistanceBits == initial.DistanceBits && d.LengthBits == initial.LengthBits,
             "header facts %llu/%u/%u/%u, the header says %llu/%u/%u/%u",
             static_cast<unsigned long long>(d.HeaderOffset), d.DecompressedSize, d.DistanceBits,
             d.LengthBits, static_cast<unsigned long long>(offset + base), initial.Remaining,
             initial.DistanceBits, initial.LengthBits);
  FUZZ_CHECK(d.HeaderByte8 == file[base + 8] && d.HeaderByte14 == file[base + 14] &&
                 d.HeaderByte15 == file[base + 15],
             "header bytes %02x %02x %02x, the file holds %02x %02x %02x", d.HeaderByte8,
             d.HeaderByte14, d.HeaderByte15, file[base + 8], file[base + 14], file[base + 15]);
  const StreamFacts facts = ObserveStream(file);
  FUZZ_CHECK(d.WrappedOntoHeader == facts.ReadHeader,
             "WrappedOntoHeader is %d, the walk %s the header", d.WrappedOntoHeader,
             facts.ReadHeader ? "read" : "never read");
  FUZZ_CHECK(d.BudgetExhausted == facts.Starved, "BudgetExhausted is %d, the walk %s starved",
             d.BudgetExhausted, facts.Starved ? "was" : "was never");
  FUZZ_CHECK(d.Extent == facts.Extent, "Extent %u, the walk reached %u", d.Extent, facts.Extent);
}

template <typename Call>
void CheckDecodeCall(std::span<const uint8_t> file, uint64_t offset, Call call) {
  try {
    const std::optional<DecodedFile> decoded = call();
    CheckDecoded(file, offset, decoded, nullptr);
  } catch (const Error& error) {
    CheckDecoded(file, offset, std::nullopt, &error);
  }
}

void CheckDecode(std::span<const uint8_t> file, bool at_offset) {
  CheckDecodeCall(file, 0, [&] { return Decode(file); });
  if (!at_offset) return;
  // DecodeAt the first magic after the start: the file that begins there,
  // with no prefix test behind it.
  const uint8_t* const found =
      std::search(file.data() + 1, file.data() + file.size(), std::begin(kMagic), std::end(kMagic));
  if (found == file.data() + file.size()) return;
  const size_t offset = static_cast<size_t>(found - file.data());
  CheckDecodeCall(file.subspan(offset), offset, [&] { return DecodeAt(file, offset); });
}

struct EncodeInput {
  uint8_t Flags = 0;
  uint8_t DistanceBits = 0;  // the fixed pair
  uint8_t LengthBits = 0;
  std::array<uint8_t, 3> HeaderBytes{};  // bytes 8, 14 and 15
  std::optional<std::array<uint8_t, 32>> Prefix;
  std::span<const uint8_t> Data;

  bool Flag(int bit) const { return (Flags >> bit & 1) != 0; }
};

// The stream bits that the decoder read of a file it decoded without a wrap
// or a spent budget: the words fetched, less the bits still held.
uint64_t BitsRead(const DecodeRecord& run) {
  const DecoderState& s = run.State;
  const uint64_t words = (uint64_t{s.BlockBase} + s.BlockOffset - *run.Base - kHeaderSize) / 4;
  return words * 32 - s.BitsLeft;
}

// `file` holds `in`'s data behind its prefix, at widths `distance_bits` and
// `length_bits`; returns the stream bits it takes.
uint64_t CheckEncoded(const EncodeInput& in, const EncodedFile& encoded, const char* what) {
  const std::vector<uint8_t>& file = encoded.File;
  const size_t base = in.Prefix ? kPrefixSize : 0;
  FUZZ_CHECK(!in.Prefix || std::equal(in.Prefix->begin(), in.Prefix->end(), file.begin()),
             "%s: the prefix was not written as given", what);
  FUZZ_CHECK(file.size() >= base + kHeaderSize && file[base + 8] == in.HeaderBytes[0] &&
                 file[base + 14] == in.HeaderBytes[1] && file[base + 15] == in.HeaderBytes[2],
             "%s: header bytes 8, 14 and 15 not written as given", what);
  FUZZ_CHECK(encoded.DistanceBits <= 24 && encoded.LengthBits <= 24, "%s: widths %u/%u", what,
             encoded.DistanceBits, encoded.LengthBits);
  FUZZ_CHECK(encoded.EmptyInputOverruns == in.Data.empty(),
             "%s: EmptyInputOverruns %d for %zu bytes", what, encoded.EmptyInputOverruns,
             in.Data.size());
  static DecodeRecord run;
  RecordDecode(file, DecodePath::kExact, run);
  FUZZ_CHECK(run.Base == HeaderBase{static_cast<uint32_t>(base)}, "%s: no header at %zu", what,
             base);
  FUZZ_CHECK(run.Initial.DistanceBits == encoded.DistanceBits &&
                 run.Initial.LengthBits == encoded.LengthBits &&
                 run.Initial.Remaining == in.Data.size(),
             "%s: the header says %u bytes at %u/%u, the result %zu at %u/%u", what,
             run.Initial.Remaining, run.Initial.DistanceBits, run.Initial.LengthBits,
             in.Data.size(), encoded.DistanceBits, encoded.LengthBits);
  FUZZ_CHECK(run.End == (in.Data.empty() ? Ending::kOverrun : Ending::kComplete),
             "%s: decoding the file ended %s", what, std::string(EndingName(run.End)).c_str());
  FUZZ_CHECK(!ReaderWrapped(run.State) && !ReaderExhausted(run.State),
             "%s: the decoder wrapped or spent its budget", what);
  FUZZ_CHECK(
      static_cast<size_t>(run.Output.Size()) == in.Data.size() &&
          (in.Data.empty() || std::memcmp(run.Output.Data(), in.Data.data(), in.Data.size()) == 0),
      "%s: the file decodes to %d other bytes than the %zu given", what, run.Output.Size(),
      in.Data.size());
  // Decode says the same of it.
  const DecodedFile back = Decode(file);
  FUZZ_CHECK(!back.WrappedOntoHeader && !back.BudgetExhausted && back.Overrun == in.Data.empty() &&
                 back.HeaderOffset == base,
             "%s: Decode reports wrap %d, budget %d, overrun %d, header at %llu", what,
             back.WrappedOntoHeader, back.BudgetExhausted, back.Overrun,
             static_cast<unsigned long long>(back.HeaderOffset));
  return BitsRead(run);
}

std::optional<EncodedFile> TryEncode(std::span<const uint8_t> data, const EncodeSettings& settings,
                                     const char* what) {
  try {
    return Encode(data, settings);
  } catch (const Error& error) {
    FUZZ_CHECK(error.Kind() == ErrorKind::kRefused, "%s: Encode failed with %s: %s", what,
               KindName(error.Kind()), error.what());
    return std::nullopt;
  }
}

void CheckEncode(const EncodeInput& in) {
  EncodeSettings fixed;
  fixed.DistanceBits = in.DistanceBits;
  fixed.LengthBits = in.LengthBits;
  fixed.Prefix = in.Prefix;
  fixed.HeaderByte8 = in.HeaderBytes[0];
  fixed.HeaderByte14 = in.HeaderBytes[1];
  fixed.HeaderByte15 = in.HeaderBytes[2];
  EncodeSettings chosen = fixed;
  chosen.DistanceBits.reset();
  chosen.LengthBits.reset();
  if (in.Flag(1)) chosen.DistanceBits = in.DistanceBits;
  if (in.Flag(2)) chosen.LengthBits = in.LengthBits;

  if (in.Flag(4)) {
    // Widths beyond 24, as a caller may pass them: refused.
    EncodeSettings wide = chosen;
    wide.DistanceBits = 25 + in.DistanceBits;
    FUZZ_CHECK(!TryEncode(in.Data, wide, "a distance width above 24"),
               "a distance width of %d was taken", 25 + in.DistanceBits);
    wide = chosen;
    wide.LengthBits = -1 - in.LengthBits;
    FUZZ_CHECK(!TryEncode(in.Data, wide, "a negative length width"),
               "a length width of %d was taken", -1 - in.LengthBits);
  }
  if (in.Prefix && std::memcmp(in.Prefix->data(), kMagic, sizeof(kMagic)) == 0) {
    FUZZ_CHECK(!TryEncode(in.Data, chosen, "a prefix that begins with the magic"),
               "a prefix that begins with the magic was taken");
    return;
  }

  const std::optional<EncodedFile> best = TryEncode(in.Data, chosen, "automatic widths");
  const std::optional<EncodedFile> pair = TryEncode(in.Data, fixed, "the fixed pair");
  if (!best) {
    FUZZ_CHECK(!pair, "automatic widths refused %zu bytes that %u/%u store", in.Data.size(),
               in.DistanceBits, in.LengthBits);
    return;
  }
  const uint64_t best_bits = CheckEncoded(in, *best, "automatic widths");
  FUZZ_CHECK(!in.Flag(1) || best->DistanceBits == in.DistanceBits,
             "the fixed distance width %u came out as %u", in.DistanceBits, best->DistanceBits);
  FUZZ_CHECK(!in.Flag(2) || best->LengthBits == in.LengthBits,
             "the fixed length width %u came out as %u", in.LengthBits, best->LengthBits);
  if (!pair) return;
  FUZZ_CHECK(pair->DistanceBits == in.DistanceBits && pair->LengthBits == in.LengthBits,
             "asked for %u/%u, got %u/%u", in.DistanceBits, in.LengthBits, pair->DistanceBits,
             pair->LengthBits);
  const uint64_t pair_bits = CheckEncoded(in, *pair, "the fixed pair");
  const bool later = best->DistanceBits != pair->DistanceBits
                         ? best->DistanceBits > pair->DistanceBits
                         : best->LengthBits > pair->LengthBits;
  FUZZ_CHECK(best_bits < pair_bits || (best_bits == pair_bits && !later),
             "automatic widths %u/%u take %llu bits, the fixed pair %u/%u %llu", best->DistanceBits,
             best->LengthBits, static_cast<unsigned long long>(best_bits), pair->DistanceBits,
             pair->LengthBits, static_cast<unsigned long long>(pair_bits));
}

}  // namespace
}  // namespace vortanix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortanix;
  using namespace vortanix::fuzz;
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    CheckDecode(rest, (data[0] & 2) != 0);
    return 0;
  }
  if (rest.size() < 3) return 0;
  EncodeInput in;
  in.Flags = rest[0];
  in.DistanceBits = static_cast<uint8_t>(rest[1] % 25);
  in.LengthBits = static_cast<uint8_t>(rest[2] % 25);
  std::span<const uint8_t> payload = rest.subspan(3);
  if (in.Flag(5)) {
    if (payload.size() < 3) return 0;
    std::copy_n(payload.begin(), 3, in.HeaderBytes.begin());
    payload = payload.subspan(3);
  }
  if (in.Flag(0)) {
    if (payload.size() < kPrefixSize) return 0;
    in.Prefix.emplace();
    std::copy_n(payload.begin(), kPrefixSize, in.Prefix->begin());
    if (in.Flag(3)) std::memcpy(in.Prefix->data(), kMagic, sizeof(kMagic));
    payload = payload.subspan(kPrefixSize);
  }
  in.Data = payload.first(std::min(payload.size(), kMaxData));
  CheckEncode(in);
  return 0;
}

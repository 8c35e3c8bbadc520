// Scan over any bytes as a container: it must find every offset at which
// the magic starts, in order, and report for each what decoding that offset
// on its own gives: the header's fields, the extent that a walk of the
// reader's fetches reaches, the outcome or failure (kind, text, word) of the
// step-by-step decoder, and the bytes after the extent up to the next stream
// found there or the container's end. DecodeAt each good offset must agree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "decode_record.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "fuzz_check.h"
#include "public_errors.h"
#include "stream_facts.h"
#include "vortanix/vortanix.h"

namespace vortanix::fuzz {
namespace {

// Streams checked in full per input; their offsets are all checked.
constexpr size_t kStreamsInFull = 16;

std::vector<uint64_t> MagicOffsets(std::span<const uint8_t> container) {
  std::vector<uint64_t> offsets;
  for (size_t i = 0; i + sizeof(kMagic) <= container.size(); ++i) {
    if (std::memcmp(container.data() + i, kMagic, sizeof(kMagic)) == 0) offsets.push_back(i);
  }
  return offsets;
}

// The -l word of a failed stream, stated here apart from the library's as an
// independent oracle.
std::string ExpectedWord(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kCorrupt:
      return "corrupt";
    case ErrorKind::kTooLarge:
      return "too-large";
    case ErrorKind::kOutOfMemory:
      return "out-of-memory";
    default:
      return "?";
  }
}

// The outcome of a good stream: what happened, in the order it happens.
std::string GoodOutcome(bool wrapped, bool starved, bool overrun) {
  std::string word;
  for (const auto& [happened, name] :
       {std::pair{wrapped, "wrap"}, std::pair{starved, "budget"}, std::pair{overrun, "overrun"}}) {
    if (!happened) continue;
    if (!word.empty()) word += '+';
    word += name;
  }
  return word.empty() ? "ok" : word;
}

void CheckStream(std::span<const uint8_t> container, const FoundStream& found) {
  const uint64_t offset = found.Offset;
  const std::span<const uint8_t> file = container.subspan(static_cast<size_t>(offset));
  if (file.size() < kMinFileSize) {
    FUZZ_CHECK(found.Failure == ErrorKind::kNotVortanix && found.Outcome == "not-vortanix" &&
                   found.FailureMessage == kRejection && found.Extent == 0 &&
                   found.DecompressedSize == 0,
               "a magic %zu bytes before the end is reported as %s (extent %u)", file.size(),
               found.Outcome.c_str(), found.Extent);
    return;
  }
  static DecodeRecord exact;
  RecordDecode(file, DecodePath::kExact, exact);
  FUZZ_CHECK(exact.Base == HeaderBase{0}, "the magic at %llu is not a header there",
             static_cast<unsigned long long>(offset));
  const DecoderState& header = exact.Initial;
  FUZZ_CHECK(
      found.DecompressedSize == header.Remaining && found.DistanceBits == header.DistanceBits &&
          found.LengthBits == header.LengthBits && found.HeaderByte8 == file[8] &&
          found.HeaderByte14 == file[14] && found.HeaderByte15 == file[15],
      "the stream at %llu reports other header fields", static_cast<unsigned long long>(offset));
  const StreamFacts facts = ObserveStream(file);
  FUZZ_CHECK(found.Extent == facts.Extent, "the stream at %llu: extent %u, the reader reached %u",
             static_cast<unsigned long long>(offset), found.Extent, facts.Extent);

  const std::optional<ErrorKind> failure = KindFor(exact.End);
  FUZZ_CHECK(found.Failure == failure, "the stream at %llu: failure %s, the decoder ended %s",
             static_cast<unsigned long long>(offset),
             found.Failure ? KindName(*found.Failure) : "none",
             std::string(EndingName(exact.End)).c_str());
  if (failure) {
    FUZZ_CHECK(found.FailureMessage == exact.Message && found.Outcome == ExpectedWord(*failure),
               "the stream at %llu fails as '%s' (%s), the decoder says '%s'",
               static_cast<unsigned long long>(offset), found.FailureMessage.c_str(),
               found.Outcome.c_str(), exact.Message.c_str());
    return;
  }
  const bool overrun = exact.End == Ending::kOverrun;
  FUZZ_CHECK(found.Overrun == overrun && found.WrappedOntoHeader == facts.ReadHeader &&
                 found.BudgetExhausted == facts.Starved,
             "the stream at %llu: overrun %d wrap %d budget %d, the decoder %d %d %d",
             static_cast<unsigned long long>(offset), found.Overrun, found.WrappedOntoHeader,
             found.BudgetExhausted, overrun, facts.ReadHeader, facts.Starved);
  const std::string outcome = GoodOutcome(facts.ReadHeader, facts.Starved, overrun);
  FUZZ_CHECK(found.Outcome == outcome, "the stream at %llu: outcome %s, not %s",
             static_cast<unsigned long long>(offset), found.Outcome.c_str(), outcome.c_str());

  // The same offset on its own.
  const DecodedFile alone = DecodeAt(container, offset);
  FUZZ_CHECK(alone.Extent == found.Extent && alone.Overrun == found.Overrun &&
                 alone.WrappedOntoHeader == found.WrappedOntoHeader &&
                 alone.BudgetExhausted == found.BudgetExhausted && alone.HeaderOffset == offset &&
                 alone.Data.size() == static_cast<size_t>(exact.Output.Size()) &&
                 (alone.Data.empty() ||
                  std::memcmp(alone.Data.data(), exact.Output.Data(), alone.Data.size()) == 0),
             "DecodeAt %llu differs from the scan or the decoder",
             static_cast<unsigned long long>(offset));
}

}  // namespace
}  // namespace vortanix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortanix;
  using namespace vortanix::fuzz;
  const std::span<const uint8_t> container(data, size);
  const std::vector<FoundStream> streams = Scan(container);
  const std::vector<uint64_t> offsets = MagicOffsets(container);
  FUZZ_CHECK(streams.size() == offsets.size(), "the scan found %zu streams, the magic is at %zu",
             streams.size(), offsets.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    FUZZ_CHECK(streams[i].Offset == offsets[i], "stream %zu at %llu, the magic at %llu", i,
               static_cast<unsigned long long>(streams[i].Offset),
               static_cast<unsigned long long>(offsets[i]));
    // After runs to the first later stream at or behind the extent's end.
    const uint64_t end = streams[i].Offset + streams[i].Extent;
    const auto next =
        std::lower_bound(offsets.begin() + static_cast<ptrdiff_t>(i) + 1, offsets.end(), end);
    const uint64_t expected_after = (next == offsets.end() ? size : *next) - end;
    FUZZ_CHECK(streams[i].After == expected_after, "stream %zu: %llu bytes after, not %llu", i,
               static_cast<unsigned long long>(streams[i].After),
               static_cast<unsigned long long>(expected_after));
    if (i < kStreamsInFull) CheckStream(container, streams[i]);
  }
  return 0;
}

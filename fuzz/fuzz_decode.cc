// Any bytes as a whole input file, decoded the way the tool decodes it. Checks
// what PrepareDecoder must have done (recomputed here from the bytes), that
// the decode ended in a defined way with the console calls that go with it,
// and that running out of memory happened where a token really needs more
// than the cap. Each input is decoded once: that the step-by-step decoder
// ends alike, in the same state, is fuzz_differential's to check.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "allocation_cap.h"
#include "common/errors.h"
#include "decode_record.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "fuzz_check.h"
#include "support/recording_console.h"

namespace vortanix::fuzz {
namespace {

bool MagicAt(std::span<const uint8_t> file, size_t position) {
  return file.size() >= position + sizeof(kMagic) &&
         std::equal(std::begin(kMagic), std::end(kMagic),
                    file.begin() + static_cast<ptrdiff_t>(position));
}

std::optional<HeaderBase> ExpectedBase(std::span<const uint8_t> file) {
  if (file.size() < kMinFileSize) return NotVortanix;
  if (MagicAt(file, 0)) return HeaderBase{0};
  if (MagicAt(file, kPrefixSize)) return HeaderBase{kPrefixSize};
  return NotVortanix;
}

void CheckPrepared(std::span<const uint8_t> file, const DecodeRecord& run) {
  const std::optional<HeaderBase> base = ExpectedBase(file);
  FUZZ_CHECK(run.Base == base, "PrepareDecoder's verdict differs from the header rules");

  if (base == NotVortanix) {
    // Neither the image nor the state may have been written.
    FUZZ_CHECK(static_cast<size_t>(run.Image.Size()) == file.size() &&
                   (file.empty() || std::memcmp(run.Image.Data(), file.data(), file.size()) == 0),
               "a rejected image was changed");
    DecoderState untouched;
    std::memset(&untouched, kStateFill, sizeof(untouched));
    FUZZ_CHECK(std::memcmp(&run.State, &untouched, sizeof(untouched)) == 0,
               "the state of a rejected file was written");
    return;
  }

  const size_t padded = (file.size() + 3) / 4 * 4;
  FUZZ_CHECK(static_cast<size_t>(run.Image.Size()) == padded, "image size %d, expected %zu",
             run.Image.Size(), padded);
  FUZZ_CHECK(std::memcmp(run.Image.Data(), file.data(), file.size()) == 0,
             "the image's bytes changed");
  for (size_t i = file.size(); i < padded; ++i) {
    FUZZ_CHECK(run.Image.Data()[i] == 0, "padding byte %zu is not 0", i);
  }
}

// The initial state, recomputed from the header bytes.
DecoderState ExpectedInitialState(std::span<const uint8_t> file, HeaderBase base) {
  DecoderState s{};
  const uint8_t* header = file.data() + base;
  const uint32_t size = uint32_t{header[9]} << 16 | uint32_t{header[10]} << 8 | header[11];
  s.Remaining = size;
  s.BlockOffset = 16;
  s.BitBuffer = 0;
  s.BlockBase = base;
  s.RingStart = base;
  s.RingEnd = base + ((size + 47) & ~uint32_t{31});
  s.OutPos = 0;
  s.BlockBudget = 255;
  s.BitsLeft = 0;
  s.DistanceBits = header[12];
  s.LengthBits = header[13];
  return s;
}

bool SameNamedFields(const DecoderState& a, const DecoderState& b) {
  return a.Remaining == b.Remaining && a.BlockOffset == b.BlockOffset &&
         a.BitBuffer == b.BitBuffer && a.BlockBase == b.BlockBase && a.RingStart == b.RingStart &&
         a.RingEnd == b.RingEnd && a.OutPos == b.OutPos && a.BlockBudget == b.BlockBudget &&
         a.BitsLeft == b.BitsLeft && a.DistanceBits == b.DistanceBits &&
         a.LengthBits == b.LengthBits;
}

std::string ExpectedMessage(Ending ending) {
  switch (ending) {
    case Ending::kCorrupt:
      return EReadError().Message();
    case Ending::kStreamError:
      return EStreamError().Message();
    case Ending::kOutOfMemory:
      return EOutOfMemory().Message();
    default:
      return "";
  }
}

// Only a token that needs more output than the cap may run out of memory,
// and the decoder stops at it as the step-by-step decoder does.
void CheckOutOfMemory(std::span<const uint8_t> file, const DecodeRecord& run) {
  const std::optional<CapExceeded> over = FirstRequestOverCap(file);
  FUZZ_CHECK(over.has_value(), "EOutOfMemory, but no token needs more than %lld bytes: %s",
             static_cast<long long>(kAllocationCap), DescribeState(run.State).c_str());
  FUZZ_CHECK(
      run.State == over->State,
      "EOutOfMemory at a request of %lld bytes, in another state:\n  expected %s\n  got      %s",
      static_cast<long long>(over->Request), DescribeState(over->State).c_str(),
      DescribeState(run.State).c_str());
  FUZZ_CHECK(run.Output.Size() == static_cast<int32_t>(run.State.OutPos),
             "EOutOfMemory with %d bytes of output at OutPos %u", run.Output.Size(),
             run.State.OutPos);
}

void CheckDecoded(std::span<const uint8_t> file, const DecodeRecord& run) {
  const DecoderState expected = ExpectedInitialState(file, *run.Base);
  FUZZ_CHECK(SameNamedFields(run.Initial, expected),
             "initial state differs:\n  expected %s\n  got      %s",
             DescribeState(expected).c_str(), DescribeState(run.Initial).c_str());
  const uint32_t size = expected.Remaining;
  const DecoderState& s = run.State;
  // Fields that only set-up writes.
  FUZZ_CHECK(s.RingStart == expected.RingStart && s.RingEnd == expected.RingEnd &&
                 s.DistanceBits == expected.DistanceBits && s.LengthBits == expected.LengthBits,
             "decoding wrote a field that only set-up may write: %s", DescribeState(s).c_str());
  const uint32_t out_pos = s.OutPos;
  const bool output_matches_out_pos = static_cast<uint32_t>(run.Output.Size()) == out_pos;

  switch (run.End) {
    case Ending::kComplete:
      FUZZ_CHECK(s.Remaining == 0, "complete with Remaining %u", s.Remaining);
      FUZZ_CHECK(output_matches_out_pos, "complete: output size %d, OutPos %u", run.Output.Size(),
                 out_pos);
      // Length-0 matches add a byte that Remaining does not count; they need a
      // length field of 32 bits or more, or widths that break the bit
      // reader's invariant.
      if (s.DistanceBits <= 32 && s.LengthBits < 32) {
        FUZZ_CHECK(out_pos == size, "complete: %u bytes for a size of %u", out_pos, size);
      } else {
        FUZZ_CHECK(out_pos >= size, "complete: %u bytes for a size of %u", out_pos, size);
      }
      FUZZ_CHECK(run.ConsoleCalls.empty(), "a complete decode used the console");
      break;
    case Ending::kOverrun:
      FUZZ_CHECK(static_cast<int32_t>(s.Remaining) < 0, "overrun with Remaining %u", s.Remaining);
      FUZZ_CHECK(output_matches_out_pos, "overrun: output size %d, OutPos %u", run.Output.Size(),
                 out_pos);
      FUZZ_CHECK((run.ConsoleCalls ==
                  std::vector<std::string>{std::string(kOverrunDiagnostic),
                                           std::string(testing::RecordingConsole::kWait)}),
                 "an overrun must write the diagnostic line once, then wait once");
      break;
    case Ending::kCorrupt:
    case Ending::kStreamError:
    case Ending::kOutOfMemory:
      FUZZ_CHECK(run.Message == ExpectedMessage(run.End), "%s with the text '%s'",
                 std::string(EndingName(run.End)).c_str(), run.Message.c_str());
      FUZZ_CHECK(run.ConsoleCalls.empty(), "a failed decode used the console");
      if (run.End == Ending::kOutOfMemory) CheckOutOfMemory(file, run);
      break;
    case Ending::kOtherFailure:
    case Ending::kNotVortanix:
      FUZZ_CHECK(false, "decode ended with %s: %s", std::string(EndingName(run.End)).c_str(),
                 run.Message.c_str());
  }
}

}  // namespace
}  // namespace vortanix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortanix;
  using namespace vortanix::fuzz;
  const std::span<const uint8_t> file(data, size);

  // One record for every run: its streams keep their storage. One thread:
  // the threaded parse is fuzz_differential's to vary, and workers cost more
  // than they save on inputs of this size under the sanitizers.
  static DecodeRecord run;
  RecordDecode(file, DecodeOptions{.Threads = 1}, run);
  // Checked after decoding, so this also holds the decoder to only reading
  // the image.
  CheckPrepared(file, run);
  if (run.Base == NotVortanix) return 0;
  CheckDecoded(file, run);
  return 0;
}

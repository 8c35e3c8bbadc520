// The same input file decoded by the fast path and by the step-by-step path
// forced for the whole stream: the outcome (how decoding ended, or which
// failure with which text), the output bytes and the final DecoderState must
// be the same. The fast path parses with 1 to 8 threads and chunks from 9
// bits up, both drawn from the input's own bytes, so that every input keeps
// its setting and the fuzzer varies both.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "decode_record.h"
#include "decoder/token_decoder.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortanix;
  using namespace vortanix::fuzz;
  const std::span<const uint8_t> file(data, size);

  // FNV-1a of the input.
  uint32_t hash = 2166136261u;
  for (const uint8_t byte : file) hash = (hash ^ byte) * 16777619u;
  // The default twice as often: chunks of a few tokens cost a hand-over each.
  static constexpr uint32_t kChunkBits[] = {0, 0, 9, 27, 64, 100, 333, 1000, 4096, 50000};
  const DecodeOptions options{.Threads = 1 + hash % 8,
                              .ChunkBits = kChunkBits[(hash >> 3) % std::size(kChunkBits)]};
  const DecodeRecord fast = RecordDecode(file, options);
  const DecodeRecord exact = RecordDecode(file, DecodePath::kExact);

  FUZZ_CHECK(fast.Base == exact.Base, "PrepareDecoder gave different verdicts");
  if (exact.Base == NotVortanix) return 0;

  FUZZ_CHECK(fast.End == exact.End, "fast: %s, exact: %s",
             std::string(EndingName(fast.End)).c_str(), std::string(EndingName(exact.End)).c_str());
  FUZZ_CHECK(fast.Message == exact.Message, "fast says '%s', exact says '%s'", fast.Message.c_str(),
             exact.Message.c_str());
  FUZZ_CHECK(fast.ConsoleCalls == exact.ConsoleCalls, "the console calls differ");
  // Where memory runs out depends on how the output grew, which the paths may
  // do differently; nothing of such a run is saved.
  if (exact.End == Ending::kOutOfMemory) return 0;

  FUZZ_CHECK(fast.State == exact.State, "final state differs:\n  fast  %s\n  exact %s",
             DescribeState(fast.State).c_str(), DescribeState(exact.State).c_str());
  FUZZ_CHECK(SameBytes(fast.Output, exact.Output), "output differs (fast %d bytes, exact %d bytes)",
             fast.Output.Size(), exact.Output.Size());
  return 0;
}

// The same input file decoded by the fast path and by the step-by-step path
// forced for the whole stream: the outcome (how decoding ended, or which
// failure with which text), the output bytes and the final DecoderState must
// be the same. The fast path parses with 1 to 8 threads and chunks from 9
// bits up, and stores long matches past the caches from a small output on
// or only from the default size, all drawn from the input's own bytes, so
// that every input keeps its setting and the fuzzer varies them. Where the
// fast path took no stretch, its run was the step-by-step decoder's, and
// nothing is decoded a second time.

#include <algorithm>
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
  // The default (the last-level cache, beyond any output here) half the time.
  static constexpr uint32_t kStreamedFrom[] = {0, 0, 1, 1 << 16};
  // Chunks of a few tokens cost a hand-over each, about 0.1 ms under the
  // sanitizers: a stream of megabytes is cut into at most kMaxChunks, so
  // that its run stays within the fuzzer's time limit.
  constexpr uint64_t kMaxChunks = 1024;
  uint32_t chunk_bits = kChunkBits[(hash >> 3) % std::size(kChunkBits)];
  if (chunk_bits != 0) {
    chunk_bits = static_cast<uint32_t>(std::max<uint64_t>(chunk_bits, 8 * size / kMaxChunks));
  }
  // Half the inputs on one thread: speculative parses on workers are most of
  // a small input's time under the sanitizers, and the chunked parse runs
  // on one thread too.
  const unsigned threads = hash % 2 == 0 ? 1 : 2 + (hash >> 10) % 7;
  uint64_t stretches = 0;
  const DecodeOptions options{.Threads = threads,
                              .ChunkBits = chunk_bits,
                              .StreamedFrom = kStreamedFrom[(hash >> 7) % std::size(kStreamedFrom)],
                              .FastStretches = &stretches};
  // One record each for every run: their streams keep their storage.
  static DecodeRecord fast;
  static DecodeRecord exact;
  RecordDecode(file, options, fast);
  if (fast.Base == NotVortanix || stretches == 0) return 0;
  RecordDecode(file, DecodePath::kExact, exact);

  FUZZ_CHECK(fast.Base == exact.Base, "PrepareDecoder gave different verdicts");
  FUZZ_CHECK(fast.End == exact.End, "fast: %s, exact: %s",
             std::string(EndingName(fast.End)).c_str(), std::string(EndingName(exact.End)).c_str());
  FUZZ_CHECK(fast.Message == exact.Message, "fast says '%s', exact says '%s'", fast.Message.c_str(),
             exact.Message.c_str());
  FUZZ_CHECK(fast.ConsoleCalls == exact.ConsoleCalls, "the console calls differ");
  // Under the fuzz options no request reaches the allocation cap (see
  // allocation_cap.h), so running out of memory is the same on both paths.
  FUZZ_CHECK(fast.State == exact.State, "final state differs:\n  fast  %s\n  exact %s",
             DescribeState(fast.State).c_str(), DescribeState(exact.State).c_str());
  FUZZ_CHECK(SameBytes(fast.Output, exact.Output), "output differs (fast %d bytes, exact %d bytes)",
             fast.Output.Size(), exact.Output.Size());
  return 0;
}

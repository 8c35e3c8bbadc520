// The parser's promises on their own, and the fast path's threads under
// several decodes at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "decoder/token_decoder.h"
#include "decoder/token_parser.h"
#include "support/byte_streams.h"
#include "support/crafted_files.h"

namespace vortanix {
namespace {

using testing::BytesOf;
using testing::Concat;
using testing::Header;
using testing::StreamBuilder;
using testing::StreamOf;

// Random literals and matches; `starts` gets each token's bit position from
// the stream's start and `before` the output before it.
std::vector<uint8_t> RandomStream(std::mt19937& rng, uint32_t distance_bits, uint32_t length_bits,
                                  uint32_t tokens, std::vector<uint64_t>& starts,
                                  std::vector<uint64_t>& before) {
  StreamBuilder stream(distance_bits, length_bits);
  uint64_t pos = 0;
  uint64_t out = 0;
  for (uint32_t i = 0; i < tokens; ++i) {
    starts.push_back(pos);
    before.push_back(out);
    if (rng() % 2 == 0) {
      stream.Literal(static_cast<uint8_t>(rng()));
      pos += 9;
      out += 1;
    } else {
      const uint32_t length_field = static_cast<uint32_t>(rng()) & ((1u << length_bits) - 1);
      const uint32_t distance_field =
          static_cast<uint32_t>(rng() & ((uint64_t{1} << distance_bits) - 1));
      stream.Match(distance_field + 1, length_field + 2);
      pos += 1 + distance_bits + length_bits;
      out += length_field + 2;
    }
  }
  std::vector<uint8_t> bytes = stream.Bytes();
  bytes.resize(bytes.size() + 64, 0);
  return bytes;
}

// A parse started at any position that tokens may start at, from a grain
// of them on, meets the true parse at one of its marks, and from there on
// produces the same as the true parse and ends where it ends.
TEST(TokenParserTest, SpeculativeParsesMeetTheTrueOne) {
  std::mt19937 rng(17);
  for (const auto& [distance_bits, length_bits] :
       {std::pair{20u, 8u}, std::pair{10u, 4u}, std::pair{4u, 4u}, std::pair{15u, 0u},
        std::pair{24u, 24u}}) {
    std::vector<uint64_t> starts, before;
    const std::vector<uint8_t> stream =
        RandomStream(rng, distance_bits, length_bits, 3000, starts, before);
    // Up to the last token built.
    const ParseGeometry geometry(stream.data(), distance_bits, length_bits, starts.back());
    const uint64_t end = geometry.End();
    ParsedChunk exact(8 * 4000, 0);
    exact.Start(0, false);
    exact.Parse(geometry, end);
    exact.Finish();
    const uint64_t grain = geometry.Grain();
    for (uint64_t from = grain; from < 400; from += grain) {
      SCOPED_TRACE("from bit " + std::to_string(from) + ", widths " +
                   std::to_string(distance_bits) + "/" + std::to_string(length_bits));
      ParsedChunk speculative(8 * 4000, 2048);
      speculative.Start(from, true);
      speculative.Parse(geometry, end);
      speculative.Finish();
      // The first true token at or after a mark's position that is a mark.
      uint32_t j = 0;
      size_t t = 0;
      while (j < speculative.MarkCount()) {
        while (t < starts.size() && starts[t] < speculative.MarkPos(j)) ++t;
        if (t < starts.size() && starts[t] == speculative.MarkPos(j)) break;
        ++j;
      }
      ASSERT_LT(j, speculative.MarkCount());
      const TokenMark meet = speculative.Mark(j);
      EXPECT_EQ(speculative.EndPos(), exact.EndPos());
      EXPECT_EQ(speculative.Produced() - meet.OutRel, exact.Produced() - before[t]);
    }
  }
}

// TakeFrom leaves out the token that ends the fast path and all after it:
// a match from outside the output, one that takes Remaining to zero or
// below, a literal that takes it to zero.
TEST(TokenParserTest, TakeFromCutsBeforeTheTokenThatEnds) {
  StreamBuilder stream(4, 4);
  stream.Literal('a').Literal('b').Match(2, 5).Literal('c').Match(10, 2);
  std::vector<uint8_t> bytes = stream.Bytes();
  bytes.resize(bytes.size() + 64, 0);
  const ParseGeometry geometry(bytes.data(), 4, 4, 36);  // the last token starts at 36
  struct Case {
    uint32_t out_pos, remaining;
    uint64_t produced, end_pos;  // what is taken
    bool cut;
  };
  // Tokens: a (0), b (9), match 2x5 (18), c (27), match 10x2 (36); 45 after.
  for (const Case c : {Case{0, 100, 1 + 1 + 5 + 1, 36, true},        // source outside
                       Case{10, 100, 1 + 1 + 5 + 1 + 2, 45, false},  // all of it
                       Case{10, 10, 1 + 1 + 5 + 1, 36, true},        // last match ends it
                       Case{10, 8, 1 + 1 + 5, 27, true},             // c ends it
                       Case{10, 7, 1 + 1, 18, true},                 // the 5 would overrun
                       Case{10, 1, 0, 0, true}}) {                   // a ends it
    SCOPED_TRACE("out " + std::to_string(c.out_pos) + ", remaining " + std::to_string(c.remaining));
    ParsedChunk chunk(16, 0);
    chunk.Start(0, false);
    chunk.Parse(geometry, geometry.End());
    chunk.Finish();
    const TrueRun run = TakeFrom(chunk, chunk.FirstToken(), c.out_pos, c.remaining, geometry);
    EXPECT_EQ(run.Produced, c.produced);
    EXPECT_EQ(run.EndPos, c.end_pos);
    EXPECT_EQ(run.Cut, c.cut);
  }
}

// Decodes on several threads at once, each with workers of its own from the
// shared pool, give what the step-by-step decoder gives.
TEST(FastPathTest, ConcurrentDecodesAgree) {
  std::vector<std::vector<uint8_t>> files;
  std::mt19937 rng(3);
  for (int i = 0; i < 6; ++i) {
    StreamBuilder stream(12, 6);
    uint32_t produced = 0;
    for (; produced < 20; ++produced) stream.Literal(static_cast<uint8_t>(rng()));
    while (produced < 200000) {
      if (rng() % 3 == 0) {
        stream.Literal(static_cast<uint8_t>(rng()));
        ++produced;
      } else {
        const uint32_t length = static_cast<uint32_t>(rng() % 64);
        stream.Match(static_cast<uint32_t>(rng() % std::min(produced, 4096u)) + 1, length + 2);
        produced += length + 2;
      }
    }
    files.push_back(Concat({Header(produced, 12, 6), stream.Bytes(), std::vector<uint8_t>(64)}));
  }
  const auto decode = [](const std::vector<uint8_t>& file, const DecodeOptions& options) {
    ByteStream image = StreamOf(file);
    DecoderState state{};
    EXPECT_NE(PrepareDecoder(image, state), NotVortanix);
    ByteStream output;
    QuietConsole console;
    EXPECT_EQ(DecodeTokens(state, image, output, console, options), DecodeEnd::kComplete);
    return BytesOf(output);
  };
  std::vector<std::vector<uint8_t>> expected(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    expected[i] = decode(files[i], {.Path = DecodePath::kExact});
  }
  std::vector<std::vector<uint8_t>> got(files.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < files.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round) {
        got[i] = decode(files[i], {.Threads = 3, .ChunkBits = static_cast<uint32_t>(500 + 97 * i)});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "file " << i;
}

}  // namespace
}  // namespace vortanix

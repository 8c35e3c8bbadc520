// The fast path against the step-by-step decoder forced for the whole stream:
// on every input both must end the same way, with the same output bytes and
// the same final DecoderState, whatever the number of threads that parse and
// the size of their chunks.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/token_decoder.h"
#include "support/byte_streams.h"
#include "support/crafted_files.h"

namespace vortanix {
namespace {

using testing::BytesOf;
using testing::Concat;
using testing::Header;
using testing::StreamBuilder;
using testing::StreamOf;

// 32-bit draws without conversions at every call.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t operator()() { return static_cast<uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

struct Outcome {
  std::string end;  // "complete", "overrun" or the failure's message
  std::vector<uint8_t> output;
  DecoderState state;
};

Outcome Decode(const std::vector<uint8_t>& file, const DecodeOptions& options) {
  ByteStream image = StreamOf(file);
  DecoderState state{};
  if (PrepareDecoder(image, state) == NotVortanix) return {"not vortanix", {}, state};
  ByteStream output;
  QuietConsole console;
  Outcome outcome;
  try {
    outcome.end = DecodeTokens(state, image, output, console, options) == DecodeEnd::kComplete
                      ? "complete"
                      : "overrun";
  } catch (const Exception& error) {
    outcome.end = error.Message();
  }
  outcome.output = BytesOf(output);
  outcome.state = state;
  return outcome;
}

Outcome Decode(const std::vector<uint8_t>& file, DecodePath path) {
  return Decode(file, DecodeOptions{.Path = path});
}

// Threads that parse and bits per chunk (0: the defaults): one thread and up
// to eight, chunks of the default size and down to a few tokens, so that
// speculative parses start inside tokens and meet the true one anywhere.
constexpr DecodeOptions kSettings[] = {
    {},
    {.Threads = 1},
    {.Threads = 1, .ChunkBits = 64},
    {.Threads = 2, .ChunkBits = 9},
    {.Threads = 3, .ChunkBits = 27},
    {.Threads = 4, .ChunkBits = 100},
    {.Threads = 5, .ChunkBits = 333},
    {.Threads = 8},
    {.Threads = 8, .ChunkBits = 1000},
};
// Fewer for streams of megabytes; StreamedFrom = 1 sends their long matches
// to the streamed copy on any machine.
constexpr DecodeOptions kLargeSettings[] = {{},
                                            {.Threads = 1},
                                            {.Threads = 3, .ChunkBits = 4096},
                                            {.Threads = 8, .ChunkBits = 50000},
                                            {.StreamedFrom = 1},
                                            {.Threads = 2, .ChunkBits = 4096, .StreamedFrom = 1}};

// Returns how the decode ended, so callers can check that their inputs reach
// every kind of end.
std::string ExpectSameOutcome(const std::vector<uint8_t>& file, const std::string& what,
                              std::span<const DecodeOptions> settings = kSettings) {
  const Outcome exact = Decode(file, DecodePath::kExact);
  for (const DecodeOptions& options : settings) {
    const Outcome fast = Decode(file, options);
    const std::string setting = what + ", threads " + std::to_string(options.Threads) +
                                ", chunk bits " + std::to_string(options.ChunkBits) +
                                ", streamed from " + std::to_string(options.StreamedFrom);
    EXPECT_EQ(fast.end, exact.end) << setting;
    EXPECT_EQ(fast.output, exact.output) << setting;
    EXPECT_EQ(fast.state, exact.state) << setting;
  }
  return exact.end;
}

// A token stream that mostly decodes: literals and matches whose distance
// reaches into the output, with now and then a match from outside it or one
// longer than what is left. `size` is the decompressed size in the header.
std::vector<uint8_t> RandomFile(Random& rng, uint32_t distance_bits, uint32_t length_bits,
                                uint32_t tokens, uint32_t size_slack) {
  StreamBuilder stream;
  uint64_t produced = 0;
  const uint32_t distance_cap = distance_bits >= 32 ? 0xFFFFFFFFu : (1u << distance_bits) - 1;
  const uint32_t length_cap = length_bits >= 32 ? 0xFFFFFFFFu : (1u << length_bits) - 1;
  const uint32_t db = std::min(distance_bits, 32u);
  const uint32_t lb = std::min(length_bits, 32u);
  const uint32_t literal_share = rng() % 100;
  for (uint32_t i = 0; i < tokens; ++i) {
    if (produced == 0 || rng() % 100 < literal_share) {
      stream.Literal(static_cast<uint8_t>(rng()));
      ++produced;
      continue;
    }
    uint32_t distance_field = static_cast<uint32_t>(rng() % std::min<uint64_t>(produced, 64));
    if (rng() % 4 == 0) distance_field = static_cast<uint32_t>(rng() % produced);
    if (rng() % 500 == 0) distance_field = static_cast<uint32_t>(produced + rng() % 3);  // outside
    distance_field &= distance_cap;
    uint32_t length_field = static_cast<uint32_t>(rng() % 40);
    // Now and then a long one; rarely one as long as the field allows.
    if (rng() % 8 == 0) length_field = rng() % 5000;
    if (rng() % 400 == 0) length_field = rng();
    length_field &= length_cap;
    if (length_bits <= 24) produced += uint64_t{length_field} + 2;
    stream.Field(0, 1).Field(distance_field, db).Field(length_field, lb);
  }
  std::vector<uint8_t> body = stream.Bytes();
  for (int i = 0; i < 8; ++i) body.push_back(static_cast<uint8_t>(rng()));
  const uint32_t size = static_cast<uint32_t>(
      std::min<uint64_t>(kMaxDecompressedSize, produced + rng() % (size_slack + 1)));
  return Concat(
      {Header(size, static_cast<uint8_t>(distance_bits), static_cast<uint8_t>(length_bits)), body});
}

TEST(DifferentialTest, EveryWidthPairUpToTwentyFour) {
  Random rng(20261216);
  std::map<std::string, int> ends;
  for (uint32_t d = 0; d <= 24; ++d) {
    for (uint32_t l = 0; l <= 24; ++l) {
      for (int round = 0; round < 3; ++round) {
        const std::vector<uint8_t> file = RandomFile(rng, d, l, 50 + rng() % 400, 8);
        ++ends[ExpectSameOutcome(file, "widths " + std::to_string(d) + "/" + std::to_string(l))];
      }
    }
  }
  EXPECT_GT(ends["complete"], 100);
  EXPECT_GT(ends["overrun"], 100);
  EXPECT_GT(ends[EReadError().Message()], 100);
}

TEST(DifferentialTest, ExoticWidths) {
  Random rng(7);
  for (uint32_t d : {0u, 3u, 25u, 31u, 32u, 33u, 40u}) {
    for (uint32_t l : {0u, 5u, 25u, 30u, 31u, 32u, 33u, 40u}) {
      ExpectSameOutcome(RandomFile(rng, d, l, 300, 16),
                        "widths " + std::to_string(d) + "/" + std::to_string(l));
    }
  }
}

// Streams across many block crossings, with and without the wrap band.
TEST(DifferentialTest, AcrossBlocksAndWraps) {
  Random rng(99);
  for (int round = 0; round < 6; ++round) {
    const uint32_t d = rng() % 16, l = rng() % 10;
    ExpectSameOutcome(RandomFile(rng, d, l, 150000, 3), "long stream " + std::to_string(round),
                      kLargeSettings);
  }
  // Sizes in the wrap band make the reader continue with the header.
  for (uint32_t size : {32721u, 32734u, 32752u}) {
    StreamBuilder stream;
    for (int i = 0; i < 31000; ++i) stream.Literal(static_cast<uint8_t>(rng()));
    std::vector<uint8_t> body = stream.Bytes();
    body.resize(0x8000 - 16 + 64, 0x5A);
    ExpectSameOutcome(Concat({Header(size, 3, 3), body}), "wrap " + std::to_string(size));
  }
}

// At LengthBits 0 and narrow distances every match is 2 bytes long, which is
// how incompressible data packs. Long such streams, across many blocks: many
// matches from 1 back, which repeat the byte just written, and for the widest
// distance field an output that starts shorter than the distances reach.
TEST(DifferentialTest, ShortMatchesAcrossBlocks) {
  Random rng(15);
  for (const uint32_t d : {0u, 1u, 5u, 8u, 15u, 14u}) {
    // Mostly literals, as in random data; mostly matches, for the widest
    // runs of bits.
    const uint32_t literal_share = d == 14 ? 20 : 60;
    StreamBuilder stream(d, 0);
    uint32_t produced = 0;
    while (produced < 700000) {
      if (produced == 0 || rng() % 100 < literal_share) {
        stream.Literal(static_cast<uint8_t>(rng()));
        produced += 1;
        continue;
      }
      const uint32_t reach = std::min(produced, 1u << d);
      stream.Match(1 + (rng() % 4 == 0 ? 0 : rng() % reach), 2);
      produced += 2;
    }
    std::vector<uint8_t> body = stream.Bytes();
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<uint8_t>(rng()));
    const std::vector<uint8_t> file = Concat({Header(produced, static_cast<uint8_t>(d), 0), body});
    EXPECT_EQ(ExpectSameOutcome(file, "distance bits " + std::to_string(d), kLargeSettings),
              "complete");
  }
  // A source beyond the output's start, while the output is still shorter
  // than the distances reach.
  StreamBuilder stream(15, 0);
  for (int i = 0; i < 5000; ++i) stream.Literal(static_cast<uint8_t>(rng()));
  stream.Match(5001, 2);
  for (int i = 0; i < 5000; ++i) stream.Literal(static_cast<uint8_t>(rng()));
  EXPECT_EQ(ExpectSameOutcome(Concat({Header(20000, 15, 0), stream.Bytes()}), "outside"),
            EReadError().Message());
}

// More stream than the block budget lets the reader fetch, and fewer bytes
// than the size asks for: decoding runs on from the held bits and zeros.
TEST(DifferentialTest, ExhaustedBudget) {
  Random rng(3);
  for (const uint32_t size : {kMaxDecompressedSize, kMaxDecompressedSize - 1}) {
    StreamBuilder stream(4, 2);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i, bits += 9) stream.Literal(static_cast<uint8_t>(rng()));
    while (bits < 8 * (8355824ull + 64)) {
      if (rng() % 10 != 0) {
        stream.Literal(static_cast<uint8_t>(rng()));
        bits += 9;
      } else {
        stream.Match(rng() % 4 + 1, rng() % 4 + 2);
        bits += 7;
      }
    }
    const std::vector<uint8_t> file = Concat({Header(size, 4, 2), stream.Bytes()});
    ExpectSameOutcome(file, "budget " + std::to_string(size), kLargeSettings);
    EXPECT_TRUE(ReaderExhausted(Decode(file, DecodePath::kFast).state));
  }
}

// A size of 0 wraps Remaining to nearly 2^32 with the first literal: the
// output is then not reserved up front and the fast loop must not take
// OutPos + Remaining for its end. Literals and short matches past a chunk of
// output, with widths 0/0 (every match copies 2 bytes from 1 back).
TEST(DifferentialTest, WrappedRemaining) {
  for (const uint32_t literals : {40u, 100u, 5000u}) {
    StreamBuilder stream(0, 0);
    for (uint32_t i = 0; i < literals; ++i) stream.Literal(static_cast<uint8_t>(i * 7));
    for (int i = 0; i < 40; ++i) stream.Match(1, 2);
    // More stream after the matches, so that they lie well inside the image.
    for (int i = 0; i < 200; ++i) stream.Literal('x');
    ExpectSameOutcome(Concat({Header(0, 0, 0), stream.Bytes()}),
                      "wrapped after " + std::to_string(literals) + " literals");
  }
}

// Outputs of several MiB full of long matches, which both paths copy by block
// moves (stored past the caches where the output outgrows them): distances
// below, at and above the span kept as the source, near ones that repeat a
// pattern, distant ones longer than the match, at every alignment.
TEST(DifferentialTest, LongMatchesIntoALargeOutput) {
  Random rng(4096);
  for (const uint32_t length_bits : {16u, 15u}) {
    StreamBuilder stream(24, length_bits);
    uint64_t produced = 0;
    for (; produced < 70000; ++produced) stream.Literal(static_cast<uint8_t>(rng()));
    const uint32_t distances[] = {1,  2,   3,    7,    16,   17,   33,    63,
                                  64, 100, 2047, 2048, 2049, 5000, 40000, 69999};
    while (produced < (5u << 20)) {
      for (uint32_t i = rng() % 20; i > 0; --i, ++produced) {
        stream.Literal(static_cast<uint8_t>(rng()));
      }
      const uint32_t distance = distances[rng() % std::size(distances)];
      const uint32_t length_field =
          rng() % 3 == 0 ? (1u << length_bits) - 1 : (1u << 14) + rng() % (1u << 14);
      stream.Match(distance, length_field + 2);
      produced += length_field + 2;
      // Short matches right behind it read what it stored last.
      const uint32_t short_length = rng() % 30;
      stream.Match(rng() % 64 + 1, short_length + 2);
      produced += short_length + 2;
    }
    const std::vector<uint8_t> file =
        Concat({Header(static_cast<uint32_t>(produced), 24, static_cast<uint8_t>(length_bits)),
                stream.Bytes(), std::vector<uint8_t>(64, 0)});
    EXPECT_EQ(ExpectSameOutcome(file, "length bits " + std::to_string(length_bits), kLargeSettings),
              "complete");
    EXPECT_EQ(Decode(file, DecodePath::kFast).output.size(), produced);
  }
}

// A long match whose source period is nearly as long as itself leaves nothing
// to stream; it must still stay within the output when it ends just short of
// the end, at any alignment.
TEST(DifferentialTest, LongMatchNearTheEndOfALargeOutput) {
  for (uint32_t lead = 0; lead < 64; lead += 7) {
    StreamBuilder stream(24, 16);
    uint32_t produced = 0;
    for (; produced < 20000 + lead; ++produced) stream.Literal(static_cast<uint8_t>(produced * 13));
    for (; produced < (4u << 20) + 20000; produced += 65537) stream.Match(1, 65537);
    stream.Match(16384, 16390);
    produced += 16390;
    for (int i = 0; i < 34; ++i, ++produced) stream.Literal(static_cast<uint8_t>(i));
    const std::vector<uint8_t> file =
        Concat({Header(produced, 24, 16), stream.Bytes(), std::vector<uint8_t>(64, 0)});
    EXPECT_EQ(ExpectSameOutcome(file, "lead " + std::to_string(lead), kLargeSettings), "complete");
  }
}

// Cut-off and damaged versions of a valid file end the same way on both paths.
TEST(DifferentialTest, TruncatedAndBitFlipped) {
  Random rng(11);
  const std::vector<uint8_t> file = RandomFile(rng, 10, 6, 4000, 0);
  for (size_t cut = 48; cut < file.size(); cut += 97) {
    ExpectSameOutcome(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(cut)),
                      "cut at " + std::to_string(cut));
  }
  for (int flip = 0; flip < 200; ++flip) {
    std::vector<uint8_t> damaged = file;
    const size_t at = 16 + rng() % (damaged.size() - 16);
    damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u << (rng() % 8)));
    ExpectSameOutcome(damaged, "flip at " + std::to_string(at));
  }
}

}  // namespace
}  // namespace vortanix

namespace vortanix {
namespace {

using testing::Concat;
using testing::Header;
using testing::StreamBuilder;

// Streams on which a parse started between tokens meets the true one late or
// never: long runs of one kind of token whose bits read as tokens at every
// other offset too. All ones in literals make a literal at every bit; a match
// whose fields are all ones reads as literals from inside them. The runs are
// longer than a speculative parse marks, so that the calling thread must
// parse on itself. Widths with every grain: 20/8 (1 bit), 10/4 (3), 4/4 (9).
TEST(DifferentialTest, SpeculativeParsesThatMeetLate) {
  std::mt19937 rng(5);
  const auto byte = [&rng] { return static_cast<uint8_t>(rng()); };
  struct Widths {
    uint32_t distance_bits, length_bits;
  };
  for (const Widths w : {Widths{20, 8}, Widths{10, 4}, Widths{4, 4}}) {
    const uint32_t distance_field = (1u << w.distance_bits) - 1;
    const uint32_t length_field = (1u << w.length_bits) - 1;
    StreamBuilder stream(w.distance_bits, w.length_bits);
    uint64_t produced = 0;
    // Enough output for the longest distance first.
    for (; produced <= distance_field + 1; ++produced) stream.Literal(byte());
    for (int part = 0; part < 3; ++part) {
      for (int i = 0; i < 40000; ++i, ++produced) stream.Literal(0xFF);
      for (int i = 0; i < 3000; ++i, produced += length_field + 2) {
        stream.Match(distance_field + 1, length_field + 2);
      }
      for (int i = 0; i < 500; ++i) {
        if (rng() % 2 == 0) {
          stream.Literal(byte());
          ++produced;
        } else {
          const uint32_t length = static_cast<uint32_t>(rng() & length_field);
          stream.Match(
              static_cast<uint32_t>(rng() % std::min<uint64_t>(produced, distance_field)) + 1,
              length + 2);
          produced += length + 2;
        }
      }
    }
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(produced, kMaxDecompressedSize));
    const std::vector<uint8_t> file = Concat(
        {Header(size, static_cast<uint8_t>(w.distance_bits), static_cast<uint8_t>(w.length_bits)),
         stream.Bytes(), std::vector<uint8_t>(64, 0)});
    EXPECT_EQ(ExpectSameOutcome(file, "widths " + std::to_string(w.distance_bits) + "/" +
                                          std::to_string(w.length_bits)),
              "complete");
  }
}

}  // namespace
}  // namespace vortanix

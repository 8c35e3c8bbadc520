// The trace against the step-by-step decoder: on every input it must end as
// DecodeTokens ends (the same way, the same failure, the same final state)
// and count the tokens that the decode carries out, whatever the threads and
// chunks of the parse it takes its stretches from.
#include "decoder/token_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/byte_streams.h"
#include "support/crafted_files.h"

namespace vortanix {
namespace {

using testing::StreamBuilder;
using testing::StreamOf;
using testing::VortanixFile;

struct Ending {
  std::string end;  // "complete", "overrun" or the failure's message
  DecoderState state;
};

Ending Decoded(const std::vector<uint8_t>& file) {
  ByteStream image = StreamOf(file);
  Ending ending{};
  EXPECT_NE(PrepareDecoder(image, ending.state), NotVortanix);
  ByteStream output;
  QuietConsole console;
  try {
    ending.end = DecodeTokens(ending.state, image, output, console, DecodePath::kExact) ==
                         DecodeEnd::kComplete
                     ? "complete"
                     : "overrun";
  } catch (const Exception& error) {
    ending.end = error.Message();
  }
  return ending;
}

Ending Traced(const std::vector<uint8_t>& file, const DecodeOptions& options, TokenTrace& trace) {
  ByteStream image = StreamOf(file);
  Ending ending{};
  const auto base = PrepareDecoder(image, ending.state);
  EXPECT_NE(base, NotVortanix);
  try {
    ending.end = TraceTokens(ending.state, image, *base, trace, options) == DecodeEnd::kComplete
                     ? "complete"
                     : "overrun";
  } catch (const Exception& error) {
    ending.end = error.Message();
  }
  return ending;
}

// A stream of random literals and matches whose decode ends in the way
// named: every token carried out, a match past Remaining, a match from
// outside the output, or a stream that runs out (where the zero bits of the
// last word and then the missing word end it).
struct Built {
  std::vector<uint8_t> file;
  TokenTrace counts;  // what the decode carries out, where that is known
  bool counted;
};

Built Build(std::mt19937& rng, uint32_t distance_bits, uint32_t length_bits, uint32_t tokens,
            const std::string& ending) {
  StreamBuilder stream(distance_bits, length_bits);
  Built built{};
  uint32_t produced = 0;
  const uint32_t longest = std::min(length_bits, 6u);
  for (uint32_t i = 0; i < tokens; ++i) {
    // A source beyond the output takes a distance that the field can hold.
    if (ending == "source outside" && produced + 70 > (uint64_t{1} << distance_bits)) break;
    if (produced == 0 || rng() % 2 == 0) {
      stream.Literal(static_cast<uint8_t>(rng()));
      ++produced;
      ++built.counts.Literals;
    } else {
      const auto reach =
          static_cast<uint32_t>(std::min<uint64_t>(produced, uint64_t{1} << distance_bits));
      const uint32_t length = static_cast<uint32_t>(rng() % (uint32_t{1} << longest)) + 2;
      stream.Match(static_cast<uint32_t>(rng() % reach) + 1, length);
      produced += length;
      ++built.counts.Matches;
    }
  }
  uint32_t size = produced;
  built.counted = true;
  if (ending == "overrun") {
    // Two bytes where one is left.
    stream.Match(1, 2);
    size = produced + 1;
  } else if (ending == "source outside") {
    stream.Match(produced + 1, 2);
    size = produced + 10;
  } else if (ending == "stream ends") {
    size = produced + 1000;
    built.counted = false;
  }
  built.file = VortanixFile(size, stream);
  return built;
}

constexpr DecodeOptions kSettings[] = {{.Path = DecodePath::kExact},
                                       {},
                                       {.Threads = 1, .ChunkBits = 64},
                                       {.Threads = 3, .ChunkBits = 1000},
                                       {.Threads = 8, .ChunkBits = 9}};

TEST(TokenTraceTest, EndsAsTheDecodeEndsAndCountsWhatItCarriesOut) {
  std::mt19937 rng(23);
  // Widths the parser takes, and wider ones that only the step-by-step walk
  // takes.
  for (const auto& [distance_bits, length_bits] :
       {std::pair{12u, 4u}, std::pair{15u, 0u}, std::pair{20u, 8u}, std::pair{24u, 24u},
        std::pair{26u, 10u}}) {
    for (const char* ending : {"complete", "overrun", "source outside", "stream ends"}) {
      const Built built = Build(rng, distance_bits, length_bits, 20000, ending);
      const Ending expected = Decoded(built.file);
      for (const DecodeOptions& options : kSettings) {
        SCOPED_TRACE(std::string(ending) + ", widths " + std::to_string(distance_bits) + "/" +
                     std::to_string(length_bits) + ", threads " + std::to_string(options.Threads) +
                     ", chunk bits " + std::to_string(options.ChunkBits));
        TokenTrace trace;
        const Ending traced = Traced(built.file, options, trace);
        EXPECT_EQ(traced.end, expected.end);
        EXPECT_EQ(traced.state, expected.state);
        EXPECT_FALSE(trace.ReadHeader);
        EXPECT_FALSE(trace.Starved);
        if (built.counted) {
          EXPECT_EQ(trace.Literals, built.counts.Literals);
          EXPECT_EQ(trace.Matches, built.counts.Matches);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vortanix

#include "decoder/token_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "support/byte_streams.h"
#include "support/crafted_files.h"
#include "support/recording_console.h"

namespace vortanix {
namespace {

using testing::BytesOf;
using testing::Concat;
using testing::ExampleFile;
using testing::Header;
using testing::OverrunExampleFile;
using testing::RecordingConsole;
using testing::StreamBuilder;
using testing::StreamOf;
using testing::VortanixFile;

struct Decoded {
  DecodeEnd end;
  std::vector<uint8_t> output;
  DecoderState state;
  std::vector<std::string> console;
};

// Decodes a whole file on the given path; failures propagate.
Decoded DecodeFile(const std::vector<uint8_t>& file, DecodePath path = DecodePath::kFast) {
  ByteStream image = StreamOf(file);
  DecoderState state{};
  if (PrepareDecoder(image, state) == NotVortanix) throw std::runtime_error("not a Vortanix file");
  ByteStream output;
  RecordingConsole console;
  const DecodeEnd end = DecodeTokens(state, image, output, console, path);
  EXPECT_EQ(static_cast<uint32_t>(output.Size()), state.OutPos);
  return {end, BytesOf(output), state, console.Calls()};
}

const std::vector<std::string> kDiagnosticAndWait = {"r0=0; r3=1", "<wait>"};

// `pattern` repeated, the last time cut short, to `size` bytes.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& pattern, size_t size) {
  std::vector<uint8_t> out;
  while (out.size() < size) out.insert(out.end(), pattern.begin(), pattern.end());
  out.resize(size);
  return out;
}

std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
  return out;
}

TEST(DecodeTokensTest, ExampleFiles) {
  // literal 'a', literal 'b', match distance 2 length 8.
  const Decoded complete = DecodeFile(ExampleFile());
  EXPECT_EQ(complete.end, DecodeEnd::kComplete);
  EXPECT_EQ(std::string(complete.output.begin(), complete.output.end()), "ababababab");
  EXPECT_EQ(complete.state.Remaining, 0u);
  EXPECT_EQ(complete.state.BlockOffset, 20u);  // the zero bytes were never fetched
  EXPECT_TRUE(complete.console.empty());

  // literal 'a', match distance 1 length 6 with 4 bytes to go: overrun.
  const Decoded overrun = DecodeFile(OverrunExampleFile());
  EXPECT_EQ(overrun.end, DecodeEnd::kOverrun);
  EXPECT_EQ(overrun.output, std::vector<uint8_t>{0x61});
  EXPECT_EQ(overrun.state.Remaining, static_cast<uint32_t>(-2));
  EXPECT_EQ(overrun.state.OutPos, 1u);
  EXPECT_EQ(overrun.console, kDiagnosticAndWait);
}

// Each row: a stream, the decompressed size, and what decoding must give.
TEST(DecodeTokensTest, Outcomes) {
  struct Case {
    const char* what;
    uint32_t size;
    StreamBuilder stream;  // with the file's widths
    DecodeEnd end;
    std::vector<uint8_t> output;
    uint32_t remaining;
  };
  const std::vector<Case> cases = {
      {"overlapping copy of distance 1", 6, StreamBuilder(4, 4).Literal(0x78).Match(1, 5),
       DecodeEnd::kComplete, std::vector<uint8_t>(6, 0x78), 0},
      {"two-byte pattern",
       7,
       StreamBuilder(4, 4).Literal(1).Literal(2).Match(2, 5),
       DecodeEnd::kComplete,
       {1, 2, 1, 2, 1, 2, 1},
       0},
      {"length equal to Remaining",
       4,
       StreamBuilder(4, 4).Literal(9).Match(1, 3),
       DecodeEnd::kComplete,
       {9, 9, 9, 9},
       0},
      {"length one more than Remaining",
       3,
       StreamBuilder(4, 4).Literal(9).Match(1, 3),
       DecodeEnd::kOverrun,
       {9},
       static_cast<uint32_t>(-1)},
      {"distance equal to OutPos",
       6,
       StreamBuilder(4, 4).Literal(5).Literal(6).Literal(7).Match(3, 3),
       DecodeEnd::kComplete,
       {5, 6, 7, 5, 6, 7},
       0},
      {"first match overruns",
       1,
       StreamBuilder(4, 4).Match(1, 2),
       DecodeEnd::kOverrun,
       {},
       static_cast<uint32_t>(-1)},
      {"size 0: first match overruns",
       0,
       StreamBuilder(4, 4).Match(1, 2),
       DecodeEnd::kOverrun,
       {},
       static_cast<uint32_t>(-2)},
      {"size 0: literals wrap Remaining until a match overruns",
       0,
       StreamBuilder(4, 4).Literal(1).Literal(2).Match(1, 2),
       DecodeEnd::kOverrun,
       {1, 2},
       static_cast<uint32_t>(-4)},
      {"widths 0 and 0: distance 1, length 2",
       5,
       StreamBuilder(0, 0).Literal(3).Match(1, 2).Match(1, 2),
       DecodeEnd::kComplete,
       {3, 3, 3, 3, 3},
       0},
      {"length 0 from a 32-bit field",
       3,
       StreamBuilder(0, 32).Literal(7).Match(1, 0).Literal(8).Literal(9),
       DecodeEnd::kComplete,
       {7, 7, 8, 9},
       0},
      // Long matches, which both paths copy by block moves.
      {"long match of distance 1", 301, StreamBuilder(12, 12).Literal(0x41).Match(1, 300),
       DecodeEnd::kComplete, std::vector<uint8_t>(301, 0x41), 0},
      {"long match repeating a 3-byte pattern", 1003,
       StreamBuilder(12, 12).Literal(1).Literal(2).Literal(3).Match(3, 1000), DecodeEnd::kComplete,
       Repeated({1, 2, 3}, 1003), 0},
      {"long match of a distant source", 600,
       StreamBuilder(12, 12).Literals(Counting(300)).Match(300, 300), DecodeEnd::kComplete,
       Repeated(Counting(300), 600), 0},
      {"long match repeating a 300-byte pattern", 1000,
       StreamBuilder(12, 12).Literals(Counting(300)).Match(300, 700), DecodeEnd::kComplete,
       Repeated(Counting(300), 1000), 0},
      {"length 1 from a 32-bit field",
       2,
       StreamBuilder(0, 32).Literal(7).Match(1, 1),
       DecodeEnd::kComplete,
       {7, 7},
       0},
  };
  for (const Case& c : cases) {
    for (const DecodePath path : {DecodePath::kFast, DecodePath::kExact}) {
      const Decoded d = DecodeFile(VortanixFile(c.size, c.stream), path);
      EXPECT_EQ(d.end, c.end) << c.what;
      EXPECT_EQ(d.output, c.output) << c.what;
      EXPECT_EQ(d.state.Remaining, c.remaining) << c.what;
      EXPECT_EQ(d.console,
                c.end == DecodeEnd::kOverrun ? kDiagnosticAndWait : std::vector<std::string>{})
          << c.what;
    }
  }
}

// A match whose source lies outside the output fails before writing a byte.
TEST(DecodeTokensTest, SourceOutsideTheOutputFails) {
  struct Case {
    const char* what;
    StreamBuilder stream;  // with a length field of 4 bits
    uint32_t out_pos;
  };
  const std::vector<Case> cases = {
      {"distance OutPos + 1", StreamBuilder(4, 4).Literal(5).Literal(6).Match(3, 2), 2},
      {"first token a match", StreamBuilder(4, 4).Match(1, 2), 0},
      {"distance 0 from a 32-bit field", StreamBuilder(32, 4).Literal(5).Match(0, 2), 1},
  };
  for (const Case& c : cases) {
    for (const DecodePath path : {DecodePath::kFast, DecodePath::kExact}) {
      ByteStream image = StreamOf(VortanixFile(100, c.stream));
      DecoderState state{};
      ASSERT_NE(PrepareDecoder(image, state), NotVortanix);
      ByteStream output;
      QuietConsole console;
      EXPECT_THROW(DecodeTokens(state, image, output, console, path), ECorruptStream) << c.what;
      EXPECT_EQ(state.OutPos, c.out_pos) << c.what;
      EXPECT_EQ(output.Size(), static_cast<int32_t>(c.out_pos)) << c.what;
      EXPECT_EQ(state.Remaining, 100 - c.out_pos - 2) << c.what;  // lowered before the copy
    }
  }
}

TEST(DecodeTokensTest, StreamThatRunsOutFails) {
  // Three literals fill the stream's 32 bytes only partly; the size asks for
  // far more than the stream holds.
  ByteStream image = StreamOf(VortanixFile(1000, StreamBuilder(4, 4).Literal(1).Literal(2)));
  DecoderState state{};
  ASSERT_NE(PrepareDecoder(image, state), NotVortanix);
  ByteStream output;
  QuietConsole console;
  EXPECT_THROW(DecodeTokens(state, image, output, console), ECorruptStream);
}

// A match that would take the output past the largest stream size fails at
// once, before anything is allocated for it.
TEST(DecodeTokensTest, OutputBeyondLargestSizeFails) {
  // Remaining wraps to 2^32 - 1 after the literal, so a match of 2^31 bytes
  // passes the overrun test.
  const StreamBuilder stream = StreamBuilder(1, 31).Literal(1).Literal(2).Match(1, 0x80000000u);
  for (const DecodePath path : {DecodePath::kFast, DecodePath::kExact}) {
    ByteStream image = StreamOf(VortanixFile(0, stream));
    DecoderState state{};
    ASSERT_NE(PrepareDecoder(image, state), NotVortanix);
    ByteStream output;
    QuietConsole console;
    EXPECT_THROW(DecodeTokens(state, image, output, console, path), EStreamError);
    EXPECT_EQ(state.OutPos, 2u);
    EXPECT_LT(output.Capacity(), 1 << 20);
  }
}

// After 255 block crossings the reader fetches nothing more; the held bits and
// then zeros turn every token into a match of distance 1 and length 2. The
// image ends where the budget ends, so one fetch too many would fail.
TEST(DecodeTokensTest, ExhaustedBudgetEndsInARunOfTheLastByte) {
  const size_t stream_bytes = 8355824;
  StreamBuilder stream;
  stream.Literal('q');
  std::vector<uint8_t> body = stream.Bytes();
  body.resize(stream_bytes, 0);
  // Widths 24/0 make each zero match 25 bits long: about 2.67 million matches
  // use up the stream, fewer than the sizes below ask for.
  for (const uint32_t size : {6000001u, 6000000u}) {
    const Decoded d = DecodeFile(Concat({Header(size, 24, 0), body}));
    EXPECT_TRUE(ReaderExhausted(d.state)) << size;
    if (size % 2 == 1) {
      EXPECT_EQ(d.end, DecodeEnd::kComplete);
      EXPECT_EQ(d.output.size(), size);
    } else {
      EXPECT_EQ(d.end, DecodeEnd::kOverrun);
      EXPECT_EQ(d.output.size(), size - 1);
      EXPECT_EQ(d.console, kDiagnosticAndWait);
    }
    EXPECT_EQ(std::count(d.output.begin(), d.output.end(), 'q'),
              static_cast<std::ptrdiff_t>(d.output.size()));
  }
}

// With a size of 32,734 bytes reading wraps at the first block boundary onto
// the header itself. The stream fills the first block exactly; the first bit
// after the wrap is bit 0 of "Vort" (0x566F7274), a 0, so the last token is a
// match of distance 1 and length 2. The image ends at the boundary, so reading
// on without the wrap would fail.
TEST(DecodeTokensTest, WrapOntoTheHeader) {
  const uint32_t size = 32734;
  StreamBuilder stream(0, 0);
  std::vector<uint8_t> expected;
  uint32_t seed = 12345;
  for (int i = 0; i < 28900; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint8_t byte = static_cast<uint8_t>(seed >> 16);
    stream.Literal(byte);
    expected.push_back(byte);
  }
  for (int i = 0; i < 1916; ++i) {
    stream.Match(1, 2);
    expected.insert(expected.end(), 2, expected.back());
  }
  expected.insert(expected.end(), 2, expected.back());
  const std::vector<uint8_t> body = stream.Bytes();
  ASSERT_EQ(body.size(), 0x8000u - 16);
  for (const DecodePath path : {DecodePath::kFast, DecodePath::kExact}) {
    const Decoded d = DecodeFile(Concat({Header(size, 0, 0), body}), path);
    EXPECT_EQ(d.end, DecodeEnd::kComplete);
    EXPECT_EQ(d.output, expected);
    EXPECT_TRUE(ReaderWrapped(d.state));
    EXPECT_EQ(d.state.BlockBase, 0u);
    EXPECT_EQ(d.state.BlockBudget, 254);
  }
}

}  // namespace
}  // namespace vortanix

namespace vortanix {
namespace {

// Random literals and matches from at most 64 KiB back, `size` bytes of
// output, with widths 16/6.
std::vector<uint8_t> RandomTokensFile(uint32_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  StreamBuilder stream(16, 6);
  uint32_t produced = 0;
  while (produced < size) {
    const uint32_t length = static_cast<uint32_t>(rng() % 64) + 2;
    if (produced < 16 || rng() % 3 == 0 || length > size - produced) {
      stream.Literal(static_cast<uint8_t>(rng()));
      ++produced;
    } else {
      stream.Match(static_cast<uint32_t>(rng() % std::min(produced, 65536u)) + 1, length);
      produced += length;
    }
  }
  return VortanixFile(size, stream);
}

// Decoded in steps into memory of exactly the output's size (the sanitizer
// builds catch any write past it), the output pauses at or past each limit,
// what was final at a pause never changes, and the end is DecodeTokens'.
TEST(BufferDecoderTest, PausesAtItsLimitsAndKeepsWhatIsFinal) {
  constexpr uint32_t kSize = 700000;
  const std::vector<uint8_t> file = RandomTokensFile(kSize, 5);
  const Decoded expected = DecodeFile(file, DecodePath::kExact);
  ASSERT_EQ(expected.end, DecodeEnd::kComplete);
  constexpr DecodeOptions kSettings[] = {
      {.Path = DecodePath::kExact}, {}, {.Threads = 1}, {.Threads = 3, .ChunkBits = 4096}};
  for (const DecodeOptions& options : kSettings) {
    SCOPED_TRACE("threads " + std::to_string(options.Threads));
    for (const uint32_t step : {1u, 4096u, 65536u}) {
      ByteStream image = StreamOf(file);
      DecoderState state{};
      ASSERT_NE(PrepareDecoder(image, state), NotVortanix);
      ASSERT_EQ(KnownOutputSize(state), kSize);
      std::vector<uint8_t> out(kSize);
      RecordingConsole console;
      BufferDecoder decoder(state, image, out.data(), out.size(), console, options);
      std::vector<std::vector<uint8_t>> finals;
      DecodeStatus status;
      for (uint32_t limit = step; (status = decoder.Decode(limit)) == DecodeStatus::kPaused;
           limit = decoder.FinalSize() + step) {
        ASSERT_GE(decoder.FinalSize(), limit);
        // Only a step of one byte shows every pause; the others copy less.
        if (finals.size() < 64 || step > 1) {
          finals.emplace_back(out.begin(), out.begin() + decoder.FinalSize());
        }
      }
      EXPECT_EQ(status, DecodeStatus::kComplete);
      EXPECT_EQ(decoder.FinalSize(), kSize);
      EXPECT_EQ(out, expected.output);
      EXPECT_EQ(state, expected.state);
      EXPECT_TRUE(console.Calls().empty());
      ASSERT_FALSE(finals.empty());
      for (const std::vector<uint8_t>& final : finals) {
        ASSERT_TRUE(std::equal(final.begin(), final.end(), expected.output.begin()));
      }
    }
  }
}

// The output's size is known only where every token takes from Remaining
// what it adds; elsewhere the caller's memory is refused, and DecodeTokens
// grows its output as it goes.
TEST(BufferDecoderTest, TakesMemoryOnlyWhereTheSizeIsKnown) {
  struct Case {
    uint32_t Remaining;
    uint8_t LengthBits;
    std::optional<uint32_t> Size;
  };
  for (const Case c : {Case{1000, 30, 1000}, Case{0xFFFFFF, 8, 0xFFFFFF}, Case{0, 8, std::nullopt},
                       Case{0x1000000, 8, std::nullopt}, Case{1000, 31, std::nullopt}}) {
    SCOPED_TRACE(std::to_string(c.Remaining) + ", LengthBits " + std::to_string(c.LengthBits));
    ByteStream image = StreamOf(VortanixFile(1000, StreamBuilder(4, 4).Literal(1)));
    DecoderState state{};
    ASSERT_NE(PrepareDecoder(image, state), NotVortanix);
    state.Remaining = c.Remaining;
    state.LengthBits = c.LengthBits;
    EXPECT_EQ(KnownOutputSize(state), c.Size);
    std::vector<uint8_t> out(c.Size.value_or(1000));
    RecordingConsole console;
    if (c.Size) {
      EXPECT_THROW(BufferDecoder(state, image, out.data(), *c.Size - 1, console),
                   std::invalid_argument);
      EXPECT_NO_THROW(BufferDecoder(state, image, out.data(), *c.Size, console));
    } else {
      EXPECT_THROW(BufferDecoder(state, image, out.data(), out.size(), console),
                   std::invalid_argument);
    }
  }
}

}  // namespace
}  // namespace vortanix

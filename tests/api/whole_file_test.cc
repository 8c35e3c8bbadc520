/*
 * Tests the whole-file decode against hand-built and edge-case Vortanix files: the output, the
 * header facts, how the decode ended, and how far into the stream it read. The extent each decode
 * reports is checked against FurthestFetch, an independent count taken by running the decoder's
 * own token step with a watched field reader. Decodes that drop their output, and those that
 * record a failure instead of throwing, are checked to tell exactly what the full decode tells.
 * Failures are checked by the message text vortanix-dec would print.
 */
#include "api/whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/token_step.h"
#include "support/crafted_files.h"
#include "support/edge_files.h"
#include "vortanix_dec/driver.h"

namespace vortanix {
namespace {

// Uses each row's own name as the parameterised test's name.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.Name;
}

using testing::AsString;
using testing::StreamBuilder;
using testing::VortanixFile;

// The example files as this suite holds files, like the edge files.
std::string ExampleFile() {
  return AsString(testing::ExampleFile());
}
std::string OverrunExampleFile() {
  return AsString(testing::OverrunExampleFile());
}

// Writes the file into a stream and rewinds it, so decoding starts at byte 0.
ByteStream ImageOf(const std::string& file) {
  ByteStream image;
  image.Write(file.data(), static_cast<int32_t>(file.size()));
  image.SetPosition(0);
  return image;
}

// The decoded bytes as a string, for comparison with expected text.
std::string OutputOf(const WholeFileDecode& decoded) {
  return {reinterpret_cast<const char*>(decoded.Output.Data()),
          static_cast<size_t>(decoded.Output.Size())};
}

// Without its output a decode is told by the parse alone: every fact but
// the output must be what the decode that keeps it says.
void ExpectSameWithoutOutput(const std::string& file, HeaderPlace place = HeaderPlace::kFileStart) {
  // Runs with token counting off and on, each time decoding once keeping the output and once not;
  // each decode gets its own fresh image of the file.
  for (const bool count : {false, true}) {
    ByteStream kept_image = ImageOf(file);
    // The third option keeps the output when true; the traced decode drops it and must report 0
    // bytes.
    const WholeFileDecode kept = DecodeRecordingFailure(kept_image, {place, count, true});
    ByteStream image = ImageOf(file);
    const WholeFileDecode traced = DecodeRecordingFailure(image, {place, count, false});
    EXPECT_EQ(traced.Output.Size(), 0);
    EXPECT_EQ(traced.Overrun, kept.Overrun);
    EXPECT_EQ(traced.WrappedOntoHeader, kept.WrappedOntoHeader);
    EXPECT_EQ(traced.BudgetExhausted, kept.BudgetExhausted);
    EXPECT_EQ(traced.Extent, kept.Extent);
    EXPECT_EQ(traced.BlockCrossings, kept.BlockCrossings);
    ASSERT_EQ(traced.Tokens.has_value(), count);
    if (count) {
      EXPECT_EQ(traced.Tokens->Literals, kept.Tokens->Literals);
      EXPECT_EQ(traced.Tokens->Matches, kept.Tokens->Matches);
    }
    ASSERT_EQ(traced.Failure.has_value(), kept.Failure.has_value());
    if (kept.Failure) {
      EXPECT_EQ(traced.Failure->Kind, kept.Failure->Kind);
      EXPECT_EQ(traced.Failure->Message, kept.Failure->Message);
    }
    EXPECT_EQ(traced.ImageRanOut, kept.ImageRanOut);
  }
}

// The oracle for Extent: the decoder's own token step, every field watched,
// noting the end of every word it sees fetched, where DecodeRecordingFailure
// works the extent out from the state it ends with. It stops where the
// decoder stops: at the end, at the overrun, or at a failed read.
uint32_t FurthestFetch(const std::string& file, HeaderBase base) {
  ByteStream image = ImageOf(file);
  DecoderState state{};
  PadImage(image);
  InitDecoderState(image, base, state);
  // Nothing is fetched yet, so the furthest point starts at the header's end.
  uint32_t furthest = base + kHeaderSize;
  const auto field = [&furthest](DecoderState& reader, ByteStream& words, uint32_t n) {
    // A new word is fetched only when the field needs more bits than remain and the reader is not
    // exhausted; that word starts at BlockBase + BlockOffset.
    if (n > reader.BitsLeft && !ReaderExhausted(reader)) {
      const uint32_t word = reader.BlockBase + reader.BlockOffset;
      // A word not wholly inside the image stops the count as the decoder's failed read would.
      if (word + 4 > static_cast<uint32_t>(words.Size())) throw ECorruptStream();
      furthest = std::max(furthest, word + 4);
    }
    return GetBits(reader, words, n);
  };
  NoOutput output;
  try {
    StepTokens(state, image, output, field);
  } catch (const ECorruptStream&) {
  }
  // Fetches past the file's end count only up to it, and the result is measured from the header: a
  // header at 32 with a furthest fetch ending at 52 gives 20.
  return std::min<uint32_t>(furthest, static_cast<uint32_t>(file.size())) - base;
}

// A length field of all ones but one gives length 0, which still copies one
// byte: the match after it reaches a byte that only that copy wrote, and the
// literals behind it take three more words of the stream.
std::string LengthZeroFile() {
  // One distance bit and 32 length bits, with a header promising 13 bytes.
  return AsString(VortanixFile(13, StreamBuilder(1, 32).Literal(7).Match(1, 0).Match(2, 2).Literals(
                                       std::string_view("0123456789"))));
}

std::string LengthZeroContent() {
  return std::string("\x07\x07\x07\x07") + "0123456789";
}

struct DecodeCase {
  const char* Name;
  std::string (*File)();
  std::string (*Expected)();  // nullptr: not checked here (the CLI test compares with vortanix-dec)
  // Base, decompressed size, distance bits and length bits, in that order, as compared below.
  HeaderFacts Header;
  // Expected ending flags: overrun, wrapped onto the header, and budget exhausted.
  bool Overrun;
  bool Wrapped;
  bool Exhausted;
  uint32_t Extent;  // 0: only the oracle's count is checked
  uint32_t Crossings;
};

// Rows are named, not dumped as bytes, in test names and failure messages.
void PrintTo(const DecodeCase& row, std::ostream* os) {
  *os << row.Name;
}

class DecodeWholeFileTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWholeFileTest, GivesTheOutputAndNamesEachEnding) {
  const DecodeCase& row = GetParam();
  ByteStream image = ImageOf(row.File());
  const WholeFileDecode decoded = DecodeWholeFile(image);
  if (row.Expected != nullptr) {
    EXPECT_EQ(OutputOf(decoded), row.Expected());
  }
  EXPECT_EQ(decoded.Header.Base, row.Header.Base);
  EXPECT_EQ(decoded.Header.DecompressedSize, row.Header.DecompressedSize);
  EXPECT_EQ(decoded.Header.DistanceBits, row.Header.DistanceBits);
  EXPECT_EQ(decoded.Header.LengthBits, row.Header.LengthBits);
  EXPECT_EQ(decoded.Overrun, row.Overrun);
  EXPECT_EQ(decoded.WrappedOntoHeader, row.Wrapped);
  EXPECT_EQ(decoded.BudgetExhausted, row.Exhausted);
  // The extent must always equal the oracle's count; a nonzero row value pins it further.
  EXPECT_EQ(decoded.Extent, FurthestFetch(row.File(), row.Header.Base));
  if (row.Extent != 0) {
    EXPECT_EQ(decoded.Extent, row.Extent);
  }
  EXPECT_EQ(decoded.BlockCrossings, row.Crossings);
  EXPECT_FALSE(decoded.Tokens) << "counted only when asked for";
  EXPECT_FALSE(decoded.Failure);
  // Each row is also run through the output-dropping decode, with and without counts.
  ExpectSameWithoutOutput(row.File());
}

// The budget rows read 255 blocks of 32768 bytes, an extent of 8355840 with 255 crossings; the
// wrap rows read one block and cross once; the prefixed row keeps extent 20 but has base 32.
INSTANTIATE_TEST_SUITE_P(Table, DecodeWholeFileTest,
                         ::testing::Values(DecodeCase{"Example",
                                                      ExampleFile,
                                                      [] { return std::string("ababababab"); },
                                                      {0, 10, 4, 4},
                                                      false,
                                                      false,
                                                      false,
                                                      20,
                                                      0},
                                           DecodeCase{"OverrunExample",
                                                      OverrunExampleFile,
                                                      [] { return std::string("a"); },
                                                      {0, 5, 4, 4},
                                                      true,
                                                      false,
                                                      false,
                                                      20,
                                                      0},
                                           DecodeCase{
                                               "BehindAPrefix",
                                               [] { return std::string(32, 'p') + ExampleFile(); },
                                               [] { return std::string("ababababab"); },
                                               {32, 10, 4, 4},
                                               false,
                                               false,
                                               false,
                                               20,
                                               0},
                                           DecodeCase{"WrapReadsTheHeader",
                                                      edge::WrapOntoHeaderFile,
                                                      nullptr,
                                                      {0, edge::kWrapSize, 0, 0},
                                                      false,
                                                      true,
                                                      false,
                                                      32768,
                                                      1},
                                           DecodeCase{"WrapWithNothingAfterIt",
                                                      edge::WrapAtLastWordFile,
                                                      edge::WrapAtLastWordContent,
                                                      {0, edge::kWrapAtLastWordSize, 0, 0},
                                                      false,
                                                      false,
                                                      false,
                                                      32768,
                                                      1},
                                           DecodeCase{"BudgetRunsOut",
                                                      edge::BudgetExceededFile,
                                                      edge::BudgetExceededContent,
                                                      {0, edge::kBudgetExceededSize, 0, 0},
                                                      false,
                                                      false,
                                                      true,
                                                      8355840,
                                                      255},
                                           DecodeCase{"BudgetRunsOutAndOverruns",
                                                      edge::BudgetExceededOddFile,
                                                      edge::BudgetExceededContent,
                                                      {0, edge::kBudgetExceededOddSize, 0, 0},
                                                      true,
                                                      false,
                                                      true,
                                                      8355840,
                                                      255},
                                           DecodeCase{"BudgetSpentByTheLastWord",
                                                      edge::BudgetAtLastWordFile,
                                                      edge::BudgetAtLastWordContent,
                                                      {0, edge::kBudgetAtLastWordSize, 0, 0},
                                                      false,
                                                      false,
                                                      false,
                                                      8355840,
                                                      255},
                                           DecodeCase{"LengthZeroCopiesOneByte",
                                                      LengthZeroFile,
                                                      LengthZeroContent,
                                                      {0, 13, 1, 32},
                                                      false,
                                                      false,
                                                      false,
                                                      40,
                                                      0}),
                         RowName<DecodeCase>);

// A file expected to fail, and the exact message the decode must throw.
struct FailureCase {
  const char* Name;
  std::string File;
  std::string Message;
};

// Rows are named, not dumped as bytes, in test names and failure messages.
void PrintTo(const FailureCase& row, std::ostream* os) {
  *os << row.Name;
}

class DecodeWholeFileFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DecodeWholeFileFailureTest, ThrowsTheMessageOfVortanixDec) {
  ByteStream image = ImageOf(GetParam().File);
  try {
    DecodeWholeFile(image);
    // Reaching here means the decode succeeded, which fails the test.
    FAIL() << "decoded";
  } catch (const Exception& error) {
    // The message must be the text vortanix-dec shows, byte for byte.
    EXPECT_EQ(error.Message(), GetParam().Message);
  }
}

// The example's first 47 bytes, the magic's first letter in lower case, a match reaching before
// the output, and 28 literals where 100 bytes were promised.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeWholeFileFailureTest,
    ::testing::Values(
        FailureCase{"TooShort", ExampleFile().substr(0, 47), std::string(kRejection)},
        FailureCase{"NoMagic", "vortanix" + ExampleFile().substr(8), std::string(kRejection)},
        FailureCase{"SourceBeforeOutput",
                    AsString(VortanixFile(3, StreamBuilder(4, 4).Literal('x').Match(2, 2))),
                    EReadError().Message()},
        FailureCase{"StreamEndsEarly",
                    AsString(VortanixFile(100, StreamBuilder(4, 4).Literals(std::string(28, 'z')))),
                    EReadError().Message()}),
    RowName<FailureCase>);

// A failure is recorded with how far the stream had been read, so that a
// listing can show it; the header is known, the output is not kept.
TEST(DecodeRecordingFailureTest, KeepsTheExtentOfAFailedStream) {
  // Each row gives the header's decompressed size and the extent read before the failure.
  struct Row {
    const char* Name;
    std::string File;
    uint32_t Size;
    uint32_t Extent;
  };
  for (const Row& row :
       {Row{"SourceBeforeOutput",
            AsString(VortanixFile(3, StreamBuilder(4, 4).Literal('x').Match(2, 2))), 3, 20},
        // 28 literals fill the file's 32 stream bytes; the next fetch fails.
        Row{"StreamEndsEarly",
            AsString(VortanixFile(100, StreamBuilder(4, 4).Literals(std::string(28, 'z')))), 100,
            48}}) {
    SCOPED_TRACE(row.Name);
    ByteStream image = ImageOf(row.File);
    // Token counting on, output not kept: the failure is recorded in the result instead of thrown.
    const WholeFileDecode decoded = DecodeRecordingFailure(image, {HeaderPlace::kFileStart, true});
    ASSERT_TRUE(decoded.Failure);
    EXPECT_EQ(decoded.Failure->Kind, ErrorKind::kCorrupt);
    EXPECT_EQ(decoded.Failure->Message, EReadError().Message());
    EXPECT_EQ(decoded.Output.Size(), 0);
    EXPECT_EQ(decoded.Extent, row.Extent);
    EXPECT_EQ(decoded.Extent, FurthestFetch(row.File, 0));
    EXPECT_EQ(decoded.Header.DecompressedSize, row.Size);
    ExpectSameWithoutOutput(row.File);
  }
  // A file that is not Vortanix at all is still thrown, not recorded.
  ByteStream rejected = ImageOf(ExampleFile().substr(0, 47));
  EXPECT_THROW(DecodeRecordingFailure(rejected), ENotVortanix);
}

TEST(DecodeWholeFileTest, CountsTheTokensCarriedOutWhenAsked) {
  struct Row {
    const char* Name;
    std::string File;
    uint64_t Literals;
    uint64_t Matches;
  };
  // The failing row's second match reaches before the output's start, so only the literal and the
  // first match count.
  for (const Row& row :
       {Row{"Example", ExampleFile(), 2, 1},
        // The overrunning match is not carried out.
        Row{"OverrunExample", OverrunExampleFile(), 1, 0},
        Row{"Failing",
            AsString(VortanixFile(5, StreamBuilder(4, 4).Literal('x').Match(1, 2).Match(9, 2))), 1,
            1}}) {
    SCOPED_TRACE(row.Name);
    ByteStream image = ImageOf(row.File);
    const WholeFileDecode decoded = DecodeRecordingFailure(image, {HeaderPlace::kFileStart, true});
    ASSERT_TRUE(decoded.Tokens);
    EXPECT_EQ(decoded.Tokens->Literals, row.Literals);
    EXPECT_EQ(decoded.Tokens->Matches, row.Matches);
    ExpectSameWithoutOutput(row.File);
  }
}

// Streams long enough for the parse in chunks on several threads, ending in
// each way, are told by the parse alone as their decodes tell them.
TEST(DecodeWholeFileTest, TellsLongStreamsWithoutTheirOutput) {
  // A fixed seed keeps the random stream the same on every run.
  std::mt19937 rng(11);
  for (const char* ending : {"complete", "overrun", "source outside", "stream ends"}) {
    SCOPED_TRACE(ending);
    StreamBuilder stream(24, 5);
    uint32_t produced = 0;
    uint64_t literals = 0;
    uint64_t matches = 0;
    // Tokens are added until the output reaches three million bytes; the last match may carry it a
    // little past.
    while (produced < 3000000) {
      // The first eight bytes are literals, so `produced` is never 0 when a match's distance is
      // drawn modulo it.
      if (produced < 8 || rng() % 2 == 0) {
        stream.Literal(static_cast<uint8_t>(rng()));
        ++produced;
        ++literals;
      } else {
        // Lengths run from 2 to 33 and distances from 1 to the lesser of the output so far and
        // 16384.
        const uint32_t length = static_cast<uint32_t>(rng() % 32) + 2;
        stream.Match(static_cast<uint32_t>(rng() % std::min(produced, 16384u)) + 1, length);
        produced += length;
        ++matches;
      }
    }
    const std::string name = ending;
    uint32_t size = produced;
    // Each ending is made by the header's size and one last token: a 20-byte match where 10 bytes
    // remain, a match one byte further back than the output reaches, or 5 promised bytes with no
    // tokens left.
    if (name == "overrun") {
      stream.Match(1, 20);
      size = produced + 10;
    } else if (name == "source outside") {
      stream.Match(produced + 1, 2);
      size = produced + 5;
    } else if (name == "stream ends") {
      size = produced + 5;
    }
    const std::string file = AsString(VortanixFile(size, stream));
    ExpectSameWithoutOutput(file);
    // Only the complete stream is compared with the builder's own literal and match tallies.
    if (name == "complete") {
      ByteStream image = ImageOf(file);
      const WholeFileDecode traced =
          DecodeRecordingFailure(image, {HeaderPlace::kFileStart, true, false});
      ASSERT_TRUE(traced.Tokens);
      EXPECT_EQ(traced.Tokens->Literals, literals);
      EXPECT_EQ(traced.Tokens->Matches, matches);
    }
  }
}

// A stream inside a container is decoded as if the file began at its header:
// the magic must be at 0, and the bytes at 32 are stream data, not a header.
TEST(DecodeWholeFileTest, AtTheImageStartThereIsNoPrefixTest) {
  ByteStream prefixed = ImageOf(std::string(32, 'p') + ExampleFile());
  // Reading from the image start, 32 bytes of 'p' are no header.
  EXPECT_THROW(DecodeWholeFile(prefixed, {HeaderPlace::kImageStart, false}), ENotVortanix);
  ByteStream twice = ImageOf(ExampleFile() + ExampleFile());
  // Two examples back to back: only the first is decoded, and its extent stops at 20.
  const WholeFileDecode decoded = DecodeWholeFile(twice, {HeaderPlace::kImageStart, false});
  EXPECT_EQ(OutputOf(decoded), "ababababab");
  EXPECT_EQ(decoded.Header.Base, 0u);
  EXPECT_EQ(decoded.Extent, 20u);
}

TEST(ReadHeaderFactsTest, ReadsTheHeaderWithoutDecoding) {
  // A stream that would fail to decode: only the header is looked at.
  ByteStream image = ImageOf(AsString(
      VortanixFile(70000, StreamBuilder(12, 5).Match(9, 9), std::vector<uint8_t>(32, 'p'))));
  const HeaderFacts facts = ReadHeaderFacts(image);
  EXPECT_EQ(facts.Base, 32u);
  EXPECT_EQ(facts.DecompressedSize, 70000u);
  EXPECT_EQ(facts.DistanceBits, 12);
  EXPECT_EQ(facts.LengthBits, 5);
  // VortanixFile leaves the spare bytes 8, 14 and 15 at zero.
  EXPECT_EQ(facts.Byte8 | facts.Byte14 | facts.Byte15, 0);
  std::string spare = ExampleFile();
  // Arbitrary values in the spare bytes are reported as they are.
  spare[8] = '\xA5';
  spare[14] = '\x01';
  spare[15] = '\xFF';
  ByteStream spare_image = ImageOf(spare);
  const HeaderFacts spare_facts = ReadHeaderFacts(spare_image);
  EXPECT_EQ(spare_facts.Byte8, 0xA5);
  EXPECT_EQ(spare_facts.Byte14, 0x01);
  EXPECT_EQ(spare_facts.Byte15, 0xFF);
  // Forty-seven bytes are too few for a header, whatever they hold.
  ByteStream short_image = ImageOf(std::string(47, 'V'));
  EXPECT_THROW(ReadHeaderFacts(short_image), ENotVortanix);
}

}  // namespace
}  // namespace vortanix

#include "api/whole_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/crafted_files.h"
#include "support/edge_files.h"
#include "vortanix_dec/driver.h"

namespace vortanix {
namespace {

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

ByteStream ImageOf(const std::string& file) {
  ByteStream image;
  image.Write(file.data(), static_cast<int32_t>(file.size()));
  image.SetPosition(0);
  return image;
}

std::string OutputOf(const WholeFileDecode& decoded) {
  return {reinterpret_cast<const char*>(decoded.Output.Data()),
          static_cast<size_t>(decoded.Output.Size())};
}

struct DecodeCase {
  const char* Name;
  std::string (*File)();
  std::string (*Expected)();  // nullptr: not checked here (the CLI test compares with vortanix-dec)
  HeaderFacts Header;
  bool Overrun;
  bool Wrapped;
  bool Exhausted;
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
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeWholeFileTest,
                         ::testing::Values(DecodeCase{"Example",
                                                      ExampleFile,
                                                      [] { return std::string("ababababab"); },
                                                      {0, 10, 4, 4},
                                                      false,
                                                      false,
                                                      false},
                                           DecodeCase{"OverrunExample",
                                                      OverrunExampleFile,
                                                      [] { return std::string("a"); },
                                                      {0, 5, 4, 4},
                                                      true,
                                                      false,
                                                      false},
                                           DecodeCase{
                                               "BehindAPrefix",
                                               [] { return std::string(32, 'p') + ExampleFile(); },
                                               [] { return std::string("ababababab"); },
                                               {32, 10, 4, 4},
                                               false,
                                               false,
                                               false},
                                           DecodeCase{"WrapReadsTheHeader",
                                                      edge::WrapOntoHeaderFile,
                                                      nullptr,
                                                      {0, edge::kWrapSize, 0, 0},
                                                      false,
                                                      true,
                                                      false},
                                           DecodeCase{"WrapWithNothingAfterIt",
                                                      edge::WrapAtLastWordFile,
                                                      edge::WrapAtLastWordContent,
                                                      {0, edge::kWrapAtLastWordSize, 0, 0},
                                                      false,
                                                      false,
                                                      false},
                                           DecodeCase{"BudgetRunsOut",
                                                      edge::BudgetExceededFile,
                                                      edge::BudgetExceededContent,
                                                      {0, edge::kBudgetExceededSize, 0, 0},
                                                      false,
                                                      false,
                                                      true},
                                           DecodeCase{"BudgetRunsOutAndOverruns",
                                                      edge::BudgetExceededOddFile,
                                                      edge::BudgetExceededContent,
                                                      {0, edge::kBudgetExceededOddSize, 0, 0},
                                                      true,
                                                      false,
                                                      true},
                                           DecodeCase{"BudgetSpentByTheLastWord",
                                                      edge::BudgetAtLastWordFile,
                                                      edge::BudgetAtLastWordContent,
                                                      {0, edge::kBudgetAtLastWordSize, 0, 0},
                                                      false,
                                                      false,
                                                      false}),
                         RowName<DecodeCase>);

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
    FAIL() << "decoded";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), GetParam().Message);
  }
}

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

TEST(ReadHeaderFactsTest, ReadsTheHeaderWithoutDecoding) {
  // A stream that would fail to decode: only the header is looked at.
  ByteStream image = ImageOf(AsString(
      VortanixFile(70000, StreamBuilder(12, 5).Match(9, 9), std::vector<uint8_t>(32, 'p'))));
  const HeaderFacts facts = ReadHeaderFacts(image);
  EXPECT_EQ(facts.Base, 32u);
  EXPECT_EQ(facts.DecompressedSize, 70000u);
  EXPECT_EQ(facts.DistanceBits, 12);
  EXPECT_EQ(facts.LengthBits, 5);
  ByteStream short_image = ImageOf(std::string(47, 'V'));
  EXPECT_THROW(ReadHeaderFacts(short_image), ENotVortanix);
}

}  // namespace
}  // namespace vortanix

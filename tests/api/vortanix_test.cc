// The public library as a user of the installed package sees it: only
// <vortanix/vortanix.h>.
#include "vortanix/vortanix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "support/crafted_files.h"

namespace vortanix {
namespace {

std::vector<uint8_t> BytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

std::string Text() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 17) + " of some text\n";
  return text;
}

ErrorKind KindOf(auto call) {
  try {
    call();
  } catch (const Error& error) {
    EXPECT_FALSE(std::string(error.what()).empty());
    return error.Kind();
  }
  ADD_FAILURE() << "no error";
  return ErrorKind::kInternal;
}

TEST(PublicApiTest, EncodeThenDecodeGivesTheDataBack) {
  const std::vector<uint8_t> data = BytesOf(Text());
  const EncodedFile chosen = Encode(data);
  const DecodedFile back = Decode(chosen.File);
  EXPECT_EQ(back.Data, data);
  EXPECT_EQ(back.DistanceBits, chosen.DistanceBits);
  EXPECT_EQ(back.LengthBits, chosen.LengthBits);
  EXPECT_EQ(back.DecompressedSize, data.size());
  EXPECT_EQ(back.HeaderOffset, 0u);
  EXPECT_FALSE(back.Overrun || back.WrappedOntoHeader || back.BudgetExhausted);
  EXPECT_LT(chosen.File.size(), data.size());

  EncodeSettings fixed;
  fixed.DistanceBits = 9;
  fixed.LengthBits = 3;
  fixed.Prefix.emplace();
  fixed.Prefix->fill('p');
  const EncodedFile given = Encode(data, fixed);
  EXPECT_EQ(given.DistanceBits, 9);
  EXPECT_EQ(given.LengthBits, 3);
  EXPECT_GE(given.File.size(), chosen.File.size() + 32) << "the chosen pair is the smallest";
  const DecodedFile behind_prefix = Decode(given.File);
  EXPECT_EQ(behind_prefix.HeaderOffset, 32u);
  EXPECT_EQ(behind_prefix.Data, data);
}

TEST(PublicApiTest, EmptyDataOverrunsAsVortanixDecWouldShow) {
  const EncodedFile empty = Encode({});
  EXPECT_TRUE(empty.EmptyInputOverruns);
  const DecodedFile back = Decode(empty.File);
  EXPECT_TRUE(back.Data.empty());
  EXPECT_TRUE(back.Overrun);
}

TEST(PublicApiTest, DecodeReportsTheOverrunExample) {
  const DecodedFile back = Decode(testing::OverrunExampleFile());
  EXPECT_EQ(back.Data, BytesOf("a"));
  EXPECT_TRUE(back.Overrun);
  EXPECT_EQ(back.DecompressedSize, 5u);
}

TEST(PublicApiTest, FailuresHaveTheirKind) {
  const std::vector<uint8_t> example = testing::ExampleFile();
  EXPECT_EQ(KindOf([&] { Decode(std::span(example).first(47)); }), ErrorKind::kNotVortanix);
  EXPECT_EQ(
      KindOf([] {
        Decode(testing::VortanixFile(3, testing::StreamBuilder(4, 4).Literal('x').Match(2, 2)));
      }),
      ErrorKind::kCorrupt);
  EncodeSettings too_wide;
  too_wide.LengthBits = 25;
  EXPECT_EQ(KindOf([&] { Encode(BytesOf("abc"), too_wide); }), ErrorKind::kRefused);
  EXPECT_EQ(KindOf([] { Encode(std::vector<uint8_t>(16777216, 'a')); }), ErrorKind::kRefused);
  EncodeSettings magic_prefix;
  magic_prefix.Prefix.emplace();
  magic_prefix.Prefix->fill(0);
  std::copy_n("Vortanix", 8, magic_prefix.Prefix->begin());
  EXPECT_EQ(KindOf([&] { Encode(BytesOf("abc"), magic_prefix); }), ErrorKind::kRefused);
}

TEST(PublicApiTest, NamesItsVersion) {
  EXPECT_EQ(Version(), "1.0.0");
}

}  // namespace
}  // namespace vortanix

// The public library as a user of the installed package sees it: only
// <vortanix/vortanix.h>.
#include "vortanix/vortanix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "support/container_files.h"
#include "support/crafted_files.h"

namespace vortanix {
namespace {

// Copies a string's bytes into the vector form the public API takes.
std::vector<uint8_t> BytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Three hundred lines cycling through 17 numbers: repetitive enough that encoding must shrink it.
std::string Text() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 17) + " of some text\n";
  return text;
}

// Runs the call and returns the kind of the Error it throws, checking the message is not empty;
// when nothing is thrown the test fails and kInternal is returned.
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
  // Default settings let the encoder choose the distance and length bit widths.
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
  // A fixed pair of widths and a 32-byte prefix of 'p', which Decode finds again as HeaderOffset
  // 32.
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

// The file ends with the last word the decoder fetches: what follows it in
// an archive or a container changes nothing.
TEST(PublicApiTest, EncodedFilesEndWithTheirLastWord) {
  std::string seq;
  // Lines "1" to "3000", one number per line.
  for (int k = 1; k <= 3000; ++k) seq += std::to_string(k) + "\n";
  EncodeSettings prefixed;
  prefixed.Prefix.emplace();
  prefixed.Prefix->fill('p');
  EncodeSettings narrow;
  // Three distance bits and two length bits: the narrowest settings tried here.
  narrow.DistanceBits = 3;
  narrow.LengthBits = 2;
  for (const std::string& text : {seq, Text(), std::string("x")}) {
    for (const EncodeSettings& settings : {EncodeSettings{}, prefixed, narrow}) {
      const std::vector<uint8_t> data = BytesOf(text);
      const std::vector<uint8_t> file = Encode(data, settings).File;
      const DecodedFile alone = Decode(file);
      // The last word fetched ends on a multiple of 4 counted from the file's start.
      const uint64_t end = alone.HeaderOffset + alone.Extent;
      EXPECT_EQ(end % 4, 0u);
      // Files of more than 48 bytes end exactly there; shorter ones may hold bytes past it.
      if (file.size() > 48) {
        EXPECT_EQ(end, file.size());
      } else {
        EXPECT_LE(end, file.size());
      }
      std::vector<uint8_t> followed = file;
      // Seven 0xFF bytes behind the file must not change what Decode gives.
      followed.insert(followed.end(), 7, 0xFF);
      EXPECT_EQ(Decode(followed).Data, data) << text.size() << " bytes";
    }
  }
}

TEST(PublicApiTest, EmptyDataOverrunsAsVortanixDecWouldShow) {
  // Encoding nothing still yields a file; both the encoder's flag and the decode report the
  // overrun.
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
  // The example's first 47 bytes are too short to be taken as a Vortanix file.
  EXPECT_EQ(KindOf([&] { Decode(std::span(example).first(47)); }), ErrorKind::kNotVortanix);
  EXPECT_EQ(
      KindOf([] {
        // After one literal, a match at distance 2 would copy from before the output's start.
        Decode(testing::VortanixFile(3, testing::StreamBuilder(4, 4).Literal('x').Match(2, 2)));
      }),
      ErrorKind::kCorrupt);
  // Too wide a length field, an input of 16777216 (2^24) bytes, and a prefix starting with the
  // magic are each refused by Encode.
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

// Repacking: a file like the original, header bytes and prefix included, so
// that the application reading the original accepts the new one.
TEST(PublicApiTest, EncodesLikeAnOriginal) {
  const std::vector<uint8_t> data = BytesOf(Text());
  EncodeSettings odd;
  odd.DistanceBits = 11;
  odd.LengthBits = 3;
  odd.Prefix.emplace();
  odd.Prefix->fill('q');
  // Spare header bytes 8, 14 and 15 are written as given and read back by Decode.
  odd.HeaderByte8 = 0x12;
  odd.HeaderByte14 = 0x34;
  odd.HeaderByte15 = 0x56;
  const EncodedFile original = Encode(data, odd);
  const DecodedFile decoded = Decode(original.File);
  EXPECT_EQ(decoded.HeaderByte8, 0x12);
  EXPECT_EQ(decoded.HeaderByte14, 0x34);
  EXPECT_EQ(decoded.HeaderByte15, 0x56);

  std::vector<uint8_t> edited = data;
  edited[5] = '!';
  // SettingsLike takes widths, prefix and spare bytes from an existing file, so within the first
  // 48 bytes the repack differs only in the decompressed size.
  const EncodedFile repacked = Encode(edited, SettingsLike(original.File));
  ASSERT_GE(repacked.File.size(), 48u);
  for (size_t i = 0; i < 48; ++i) {
    if (i >= 41 && i <= 43) continue;  // the decompressed size
    EXPECT_EQ(repacked.File[i], original.File[i]) << "byte " << i;
  }
  EXPECT_EQ(Decode(repacked.File).Data, edited);

  // A file encoded without a prefix gives settings with none.
  const EncodeSettings plain = SettingsLike(Encode(data).File);
  EXPECT_FALSE(plain.Prefix);
  EXPECT_EQ(KindOf([] { SettingsLike(BytesOf("not a Vortanix file at all, but long enough")); }),
            ErrorKind::kNotVortanix);
  EXPECT_EQ(KindOf([] {
              // A stream with 30 distance bits is refused as a pattern for new settings.
              SettingsLike(testing::VortanixFile(1, testing::StreamBuilder(30, 4).Literal('x')));
            }),
            ErrorKind::kRefused);
}

TEST(PublicApiTest, FindsAndDecodesStreamsInsideAContainer) {
  // 1001 junk bytes, the example, 1001 more, the overrun example, a false magic and 60 trailing
  // bytes.
  const std::string junk(1001, '.');
  const std::string container = junk + testing::AsString(testing::ExampleFile()) + junk +
                                testing::AsString(testing::OverrunExampleFile()) +
                                container::FalseMagic() + std::string(60, '.');
  const std::vector<uint8_t> bytes = BytesOf(container);
  const std::vector<FoundStream> streams = Scan(bytes);
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].Offset, 1001u);
  EXPECT_EQ(streams[0].Extent, 20u);
  // After counts the example's 28 bytes beyond its 20-byte extent plus the 1001 junk bytes up to
  // the next stream.
  EXPECT_EQ(streams[0].After, 28u + 1001u);
  EXPECT_EQ(streams[0].Outcome, "ok");
  EXPECT_EQ(streams[0].DecompressedSize, 10u);
  EXPECT_FALSE(streams[0].Failure);
  EXPECT_EQ(streams[1].Outcome, "overrun");
  EXPECT_TRUE(streams[1].Overrun);
  // The false magic sits 80 bytes from the end; it is reported as a corrupt stream rather than
  // dropped.
  EXPECT_EQ(streams[2].Offset, container.size() - 80);
  EXPECT_EQ(streams[2].Failure, ErrorKind::kCorrupt);
  EXPECT_FALSE(streams[2].FailureMessage.empty());
  EXPECT_EQ(streams[2].Outcome, "corrupt");
  EXPECT_EQ(streams[2].Extent, 20u);
  EXPECT_EQ(streams[2].After, 60u);

  const DecodedFile first = DecodeAt(bytes, streams[0].Offset);
  EXPECT_EQ(first.Data, BytesOf("ababababab"));
  EXPECT_EQ(first.HeaderOffset, 1001u);
  EXPECT_EQ(first.Extent, 20u);
  // One byte before the stream, or past the end, there is no header to read.
  EXPECT_EQ(KindOf([&] { DecodeAt(bytes, 1000); }), ErrorKind::kNotVortanix);
  EXPECT_EQ(KindOf([&] { DecodeAt(bytes, bytes.size() + 1); }), ErrorKind::kNotVortanix);
  // No prefix test at the offset: the header must be right there.
  const std::vector<uint8_t> prefixed =
      BytesOf(std::string(32, 'p') + testing::AsString(testing::ExampleFile()));
  EXPECT_EQ(KindOf([&] { DecodeAt(prefixed, 0); }), ErrorKind::kNotVortanix);
  // Decode, unlike DecodeAt, still finds this header behind the prefix.
  EXPECT_EQ(Decode(prefixed).Extent, 20u);
}

// The macros come from the one project version the library is built with.
TEST(PublicApiTest, NamesItsVersion) {
  // Version() matches the string macro, which in turn is the three numeric macros joined by dots.
  EXPECT_EQ(Version(), VORTANIX_VERSION_STRING);
  EXPECT_EQ(std::to_string(VORTANIX_VERSION_MAJOR) + "." + std::to_string(VORTANIX_VERSION_MINOR) +
                "." + std::to_string(VORTANIX_VERSION_PATCH),
            VORTANIX_VERSION_STRING);
}

}  // namespace
}  // namespace vortanix

/*
 * Tests for PrepareDecoder, which looks for a header at offset 0 or 32 of the image and returns
 * where it found it, or NotVortanix. When it finds one, it also pads the image to whole words and
 * fills a DecoderState from the header. Each test builds a file from Header, Filler and Concat,
 * wraps it with StreamOf, and calls PrepareDecoder on a value-initialized state. A rejected file
 * must leave both the image bytes and the state exactly as they were.
 */
#include "decoder/decoder_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/byte_streams.h"
#include "support/crafted_files.h"

namespace vortanix {
namespace {

using testing::BytesOf;
using testing::Concat;
using testing::Header;
using testing::StreamOf;

// Returns n bytes of one value, 0xAB unless another is given; the tests use it as padding before
// and after headers.
std::vector<uint8_t> Filler(size_t n, uint8_t value = 0xAB) {
  return std::vector<uint8_t>(n, value);
}

// Files that are not Vortanix files leave the image and the state untouched.
TEST(PrepareDecoderTest, Rejections) {
  std::vector<uint8_t> lowercase = Concat({Header(1, 4, 4), Filler(32)});
  // Only the first byte changes, so this file differs from an accepted 48-byte file by the case of
  // one letter.
  lowercase[0] = 'v';
  // Each entry is either shorter than 48 bytes or has its header at an offset other than 0 and 32.
  // The 47-byte case with the header at 0 shows that 48 bytes is the least accepted.
  const std::vector<std::vector<uint8_t>> rejected = {
      {},
      Filler(1),
      Concat({Header(1, 4, 4), Filler(31)}),              // 47 bytes, magic at 0
      Concat({Filler(31), Header(1, 4, 4)}),              // 47 bytes
      lowercase,                                          // letter case matters
      Concat({Filler(16), Header(1, 4, 4), Filler(16)}),  // magic at 16
      Concat({Filler(64), Header(1, 4, 4), Filler(16)}),  // magic at 64
  };
  for (const auto& bytes : rejected) {
    ByteStream image = StreamOf(bytes);
    DecoderState state{};
    EXPECT_EQ(PrepareDecoder(image, state), NotVortanix) << bytes.size();
    EXPECT_EQ(BytesOf(image), bytes);
    EXPECT_EQ(state, DecoderState{});
  }
}

TEST(PrepareDecoderTest, FindsHeaderAtZeroOrThirtyTwo) {
  struct Case {
    std::vector<uint8_t> bytes;
    HeaderBase base;
  };
  // A header is 16 bytes, so every file here is 48 bytes long. The last two cases show that the
  // header at 0 is used even when another header sits at 32 or at 16.
  const Case cases[] = {
      {Concat({Header(1, 4, 4), Filler(32)}), 0},                   // exactly 48 bytes
      {Concat({Filler(32), Header(1, 4, 4)}), 32},                  // empty stream
      {Concat({Header(1, 4, 4), Filler(16), Header(2, 5, 5)}), 0},  // magic at both
      {Concat({Header(9, 4, 4, 1, 1, 1), Header(1, 4, 4), Filler(16)}), 0},
  };
  for (const Case& c : cases) {
    ByteStream image = StreamOf(c.bytes);
    DecoderState state{};
    EXPECT_EQ(PrepareDecoder(image, state), c.base);
    EXPECT_EQ(state.BlockBase, c.base);
    EXPECT_EQ(state.RingStart, c.base);
  }
}

TEST(PrepareDecoderTest, PadsToWholeWords) {
  for (size_t length : {48u, 49u, 50u, 51u, 52u, 53u}) {
    std::vector<uint8_t> bytes = Concat({Header(1, 4, 4), Filler(length - 16)});
    ByteStream image = StreamOf(bytes);
    DecoderState state{};
    ASSERT_EQ(PrepareDecoder(image, state), HeaderBase{0});
    // Rounds up to a multiple of four: 49, 50 and 51 give 52, and 52 stays 52. The padding must be
    // zeros, and the original bytes must stay in place.
    const size_t padded = (length + 3) / 4 * 4;
    bytes.resize(padded, 0);
    EXPECT_EQ(BytesOf(image), bytes) << length;
  }
}

TEST(PrepareDecoderTest, InitialState) {
  struct Case {
    uint32_t size;
    uint8_t distance_bits, length_bits;
    HeaderBase base;
    uint32_t ring_end;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 32},
      {0, 255, 255, 32, 64},
      {10, 4, 4, 0, 32},
      {32720, 12, 4, 0, 32736},
      {32721, 12, 4, 0, 32768},  // the wrap falls on the first block
                                 // boundary
      {32752, 12, 4, 32, 32800},
      {32753, 12, 4, 0, 32800},
      {0xFFFFFF, 24, 8, 0, 16777248},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> header =
        Header(c.size, c.distance_bits, c.length_bits, 0x5A, 0xC3, 0x3C);
    // Base-32 cases put the filler before the header, so the file is still 48 bytes long.
    const std::vector<uint8_t> bytes =
        c.base == 0 ? Concat({header, Filler(32)}) : Concat({Filler(32), header});
    ByteStream image = StreamOf(bytes);
    DecoderState state{};
    ASSERT_EQ(PrepareDecoder(image, state), c.base);
    // Every field is set explicitly, so any other field PrepareDecoder wrote would break the
    // equality. BlockOffset is 16, the header's length.
    DecoderState expected{};
    expected.Remaining = c.size;
    expected.BlockOffset = 16;
    expected.BitBuffer = 0;
    expected.BlockBase = c.base;
    expected.RingStart = c.base;
    expected.RingEnd = c.ring_end;
    expected.OutPos = 0;
    expected.BlockBudget = 255;
    expected.BitsLeft = 0;
    expected.DistanceBits = c.distance_bits;
    expected.LengthBits = c.length_bits;
    EXPECT_EQ(state, expected) << c.size;
  }
}

// Header byte 8 and bytes 14 and 15 play no part.
TEST(PrepareDecoderTest, IgnoredHeaderBytes) {
  // The two files differ only in the last three Header arguments. Equal states show that those
  // bytes never reach DecoderState.
  DecoderState states[2] = {};
  const std::vector<uint8_t> files[2] = {Concat({Header(300, 7, 9, 0, 0, 0), Filler(32)}),
                                         Concat({Header(300, 7, 9, 0xFF, 0x12, 0x34), Filler(32)})};
  for (int i = 0; i < 2; ++i) {
    ByteStream image = StreamOf(files[i]);
    ASSERT_EQ(PrepareDecoder(image, states[i]), HeaderBase{0});
  }
  EXPECT_EQ(states[0], states[1]);
}

}  // namespace
}  // namespace vortanix

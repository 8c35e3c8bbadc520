#include "encoder/bit_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoder/bit_reader.h"
#include "encoder/token_writer.h"
#include "support/byte_streams.h"

namespace vortanix {
namespace {

TEST(BitWriterTest, WritesTheTwoExampleStreams) {
  // Literal 0x61, literal 0x62, then distance field 1 and length field 6.
  TokenWriter pattern(Widths{4, 4}, 32);
  pattern.Literal(0x61);
  pattern.Literal(0x62);
  pattern.Match(2, 8);
  EXPECT_EQ(pattern.BitCount(), 27u);
  EXPECT_EQ(std::move(pattern).Finish(), (std::vector<uint8_t>{0x03, 0x09, 0x8A, 0xC3}));

  // Literal 0x61, then distance field 0 and length field 4.
  TokenWriter overrun(Widths{4, 4}, 32);
  overrun.Literal(0x61);
  overrun.Match(1, 6);
  EXPECT_EQ(std::move(overrun).Finish(), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0xC3}));
}

TEST(BitWriterTest, StraddlingFieldPutsItsHighBitsInTheOlderWord) {
  BitWriter bits;
  bits.Append(0x7FFFFFF, 27);  // 5 bits left in the first word
  bits.Append(0x1234, 16);     // top 5 bits end word 1, low 11 start word 2
  EXPECT_EQ(std::move(bits).Finish(),
            (std::vector<uint8_t>{0x17, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x34}));
}

TEST(BitWriterTest, FullWordLeavesTheNextUnstartedAndEmptyFieldsWriteNothing) {
  BitWriter exact;
  exact.Append(0xDEADBEEF, 32);
  exact.Append(0, 0);
  EXPECT_EQ(exact.BitCount(), 32u);
  EXPECT_EQ(std::move(exact).Finish(), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_TRUE(BitWriter().Finish().empty());
}

// Whatever the writer writes, the decoder's reader hands back field by
// field, across words and 32 KiB blocks, for every width from 0 to 32.
TEST(BitWriterTest, ReaderReadsBackRandomFieldsOfEveryWidth) {
  std::mt19937 random(7);
  struct Field {
    uint32_t value, width;
  };
  std::vector<Field> fields;
  BitWriter bits;
  while (bits.BitCount() < 3 * 8 * 0x8000) {  // a little over two blocks
    const uint32_t width = static_cast<uint32_t>(random() % 33);
    const uint32_t value =
        static_cast<uint32_t>(random()) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
    fields.push_back({value, width});
    bits.Append(value, width);
  }
  for (uint32_t width = 0; width <= 32; ++width) {  // make sure each occurs
    fields.push_back({width == 32 ? 0xFFFFFFFFu : (1u << width) - 1, width});
    bits.Append(fields.back().value, width);
  }
  std::vector<uint8_t> image_bytes(16, 0xEE);
  const std::vector<uint8_t> stream = std::move(bits).Finish();
  image_bytes.insert(image_bytes.end(), stream.begin(), stream.end());
  ByteStream image = testing::StreamOf(image_bytes);
  DecoderState state{};
  state.BlockOffset = 16;
  state.RingEnd = 1;  // never reached: no wrap
  state.BlockBudget = 255;
  for (size_t k = 0; k < fields.size(); ++k) {
    ASSERT_EQ(GetBits(state, image, fields[k].width), fields[k].value)
        << "field " << k << " of width " << fields[k].width;
  }
}

}  // namespace
}  // namespace vortanix

/*
 * Tests FindStretch, which finds a stretch of bit positions (Start to LastStart) from a reader's
 * state, and StoreReader, which sets a reader to what GetBits leaves at a given bit position. Each
 * case starts from Reader(), changes a field or two, and compares positions counted in bits from
 * the image's start. A stretch ends at the ring's end, at the last crossing the budget allows, or
 * short of the image's end, and none is found when the reader's state does not match its image.
 */
#include "decoder/stretch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "support/byte_streams.h"

namespace vortanix {
namespace {

// Images of kRingEnd + 64 bytes reach past this point, so there the wrap, not the image, ends the
// stretch.
constexpr uint32_t kRingEnd = 2 * kBlockSize;

std::vector<uint8_t> Image(size_t size) {
  // A fixed seed keeps every run's image, and so every expected position, the same.
  std::mt19937 random(5);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& image, size_t at) {
  // Big-endian: the byte at `at` is the word's high byte, so `>> 20` keeps the word's first 12
  // bits.
  return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 |
         image[at + 3];
}

// A reader at the start of the image, two blocks before the ring's end, with
// widths whose tokens take at most 15 bits.
DecoderState Reader() {
  DecoderState state{};
  state.Remaining = 1000;
  state.RingEnd = kRingEnd;
  state.BlockBudget = 255;
  // One flag bit plus 10 and 4 gives the 15-bit bound, which is why LastStart sits 15 bits before
  // an end.
  state.DistanceBits = 10;
  state.LengthBits = 4;
  return state;
}

struct StretchCase {
  std::string Name;
  size_t ImageSize;
  // Applied to the fresh reader before the search; it gets the image so that held bits can be
  // copied from it.
  void (*Change)(DecoderState&, const std::vector<uint8_t>&);
  bool Found;
  uint64_t Start;
  uint64_t LastStart;
};

TEST(StretchTest, EndsAtTheWrapTheBudgetOrTheImage) {
  const auto same = [](DecoderState&, const std::vector<uint8_t>&) {};
  const std::vector<StretchCase> cases = {
      {"up to the wrap", kRingEnd + 64, same, true, 0, 8 * kRingEnd - 15},
      {"up to the last crossing allowed", kRingEnd + 64,
       [](DecoderState& s, const std::vector<uint8_t>&) { s.BlockBudget = 1; }, true, 0,
       8 * kBlockSize - 15},
      {"up to the image's loads", 0x4000, same, true, 0, 8 * (0x4000 - 16)},
      {"from the bits the reader holds", kRingEnd + 64,
       [](DecoderState& s, const std::vector<uint8_t>& image) {
         // Four bytes fetched and 12 bits still held means 32 - 12 = 20 bits consumed, the Start
         // that case expects.
         s.BlockOffset = 4;
         s.BitsLeft = 12;
         s.BitBuffer = WordAt(image, 0) >> 20;
       },
       true, 20, 8 * kRingEnd - 15},
      {"held bits that are not the word's", kRingEnd + 64,
       [](DecoderState& s, const std::vector<uint8_t>& image) {
         s.BlockOffset = 4;
         s.BitsLeft = 12;
         // Flipping one held bit makes them differ from the image's word, so no stretch may be
         // found.
         s.BitBuffer = (WordAt(image, 0) >> 20) ^ 1;
       },
       false, 0, 0},
      {"a width beyond the parser's", kRingEnd + 64,
       [](DecoderState& s, const std::vector<uint8_t>&) { s.DistanceBits = 25; }, false, 0, 0},
      {"a spent budget", kRingEnd + 64,
       [](DecoderState& s, const std::vector<uint8_t>&) { s.BlockBudget = 0; }, false, 0, 0},
      {"a word out of step", kRingEnd + 64,
       [](DecoderState& s, const std::vector<uint8_t>&) { s.BlockOffset = 2; }, false, 0, 0},
      {"an image too short for one load", 12, same, false, 0, 0},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = Image(c.ImageSize);
    const ByteStream image = testing::StreamOf(bytes);
    DecoderState state = Reader();
    c.Change(state, bytes);
    Stretch stretch{};
    ASSERT_EQ(FindStretch(state, image, stretch), c.Found);
    // Start and LastStart are only defined when a stretch was found.
    if (!c.Found) continue;
    EXPECT_EQ(stretch.Start, c.Start);
    EXPECT_EQ(stretch.LastStart, c.LastStart);
  }
}

// What GetBits leaves after reading up to a position: the word in hand, the
// crossings made, and the wrap at the ring's end.
TEST(StretchTest, StoreReaderLeavesWhatGetBitsLeaves) {
  const std::vector<uint8_t> image = Image(kRingEnd + 64);
  struct Case {
    uint64_t Pos;
    uint32_t BlockBase, BlockOffset, BitBuffer;
    uint8_t BitsLeft, Budget;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0, 255},
      {20, 0, 4, WordAt(image, 0) >> 20, 12, 255},
      {32, 0, 4, 0, 0, 255},
      // The block's last word fetched: the crossing is made with it.
      {8 * kBlockSize - 5, kBlockSize, 0, WordAt(image, kBlockSize - 4) >> 27, 5, 254},
      {8 * kBlockSize + 3, kBlockSize, 4, WordAt(image, kBlockSize) >> 3, 29, 254},
      // The last word before the ring's end read whole: reading wraps.
      {8 * kRingEnd, 0, 0, 0, 0, 253},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pos);
    DecoderState state = Reader();
    // At Pos 32 the first word is used up but the second is not yet fetched, so BlockOffset stays
    // 4 with no bits held.
    StoreReader(state, image.data(), c.Pos, 0, 255);
    EXPECT_EQ(state.BlockBase, c.BlockBase);
    EXPECT_EQ(state.BlockOffset, c.BlockOffset);
    EXPECT_EQ(state.BitBuffer, c.BitBuffer);
    EXPECT_EQ(state.BitsLeft, c.BitsLeft);
    EXPECT_EQ(state.BlockBudget, c.Budget);
  }
}

}  // namespace
}  // namespace vortanix

/*
 * Checks GetBits, which takes fields from the low end of a 32-bit buffer refilled with big-endian
 * words from a ByteStream image. It tracks its place in DecoderState: the offset inside a
 * 0x8000-byte block, the block's base inside a ring from RingStart to RingEnd, and a budget of
 * block crossings. When the buffer runs short, the held bits become the high part of the result
 * and the rest comes from the next word's low end. Wide fields follow the shift rule pinned down
 * first.
 */
#include "decoder/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/errors.h"
#include "support/byte_streams.h"

namespace vortanix {
namespace {

using testing::StreamOf;

TEST(ShiftRuleTest, CountsAreTakenModuloSixtyFour) {
  struct Case {
    uint32_t count, left, right;
  };
  const uint32_t x = 0x80000001u;
  // Counts are reduced modulo 64, and any reduced count of 32 or more yields 0, so 64 acts as 0
  // and 65 as 1.
  const Case cases[] = {
      {0, x, x},  {1, 0x00000002u, 0x40000000u}, {31, 0x80000000u, 1}, {32, 0, 0}, {63, 0, 0},
      {64, x, x}, {65, 2, 0x40000000u},          {32u - 33u, 0, 0},  // all bits set acts as 63
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShiftLeft32(x, c.count), c.left) << c.count;
    EXPECT_EQ(ShiftRight32(x, c.count), c.right) << c.count;
  }
  EXPECT_EQ(ByteSwap32(0x12345678u), 0x78563412u);
}

// The first fetch comes 16 bytes past BlockBase, the ring spans one block from the base, and 255
// crossings remain.
DecoderState FreshState(uint32_t base = 0) {
  DecoderState state{};
  state.BlockOffset = 16;
  state.BlockBase = base;
  state.RingStart = base;
  state.RingEnd = base + 0x8000;
  state.BlockBudget = 255;
  return state;
}

// 16 header bytes, then the given stream bytes.
ByteStream ImageWithStream(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> bytes(16, 0xEE);
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return StreamOf(bytes);
}

// One GetBits call of width n, with the value it must return and the state it must leave.
struct Step {
  uint32_t n, result, bit_buffer, bits_left, block_offset;
};

void ExpectSteps(DecoderState& state, ByteStream& image, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    EXPECT_EQ(GetBits(state, image, s.n), s.result) << "n=" << s.n;
    EXPECT_EQ(state.BitBuffer, s.bit_buffer) << "n=" << s.n;
    EXPECT_EQ(state.BitsLeft, s.bits_left) << "n=" << s.n;
    EXPECT_EQ(state.BlockOffset, s.block_offset) << "n=" << s.n;
  }
}

TEST(GetBitsTest, FieldsWithinAndAcrossWords) {
  DecoderState state = FreshState();
  ByteStream image = ImageWithStream({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
  // The 16-bit step holds only 11 bits (0x91), so it fetches 0x9ABCDEF0 and takes its low 5 bits
  // 0x10: (0x91 << 5) | 0x10 = 0x1230, and the buffer keeps 0x9ABCDEF0 >> 5.
  ExpectSteps(state, image,
              {
                  {1, 0, 0x091A2B3C, 31, 20},
                  {8, 0x3C, 0x00091A2B, 23, 20},
                  {12, 0xA2B, 0x00000091, 11, 20},
                  {16, 0x1230, 0x04D5E6F7, 27, 24},
                  {0, 0, 0x04D5E6F7, 27, 24},
                  {5, 0x17, 0x0026AF37, 22, 24},
              });
}

TEST(GetBitsTest, BlockCrossingWithWrap) {
  for (const uint32_t ring_end : {0x8000u, 0x400u}) {
    DecoderState state{};
    state.BlockBase = 0;
    state.RingStart = 0;
    state.RingEnd = ring_end;
    // The fetch of bytes 0x7FFC to 0x7FFF ends the block: 0xC300000E gives its low 5 bits 0x0E
    // below the held 5, making 0xAE, and the offset restarts at 0, not 16.
    state.BlockOffset = 0x7FFC;
    state.BlockBudget = 255;
    state.BitsLeft = 3;
    state.BitBuffer = 5;
    std::vector<uint8_t> bytes(0x10000, 0);
    bytes[0x7FFC] = 0xC3;
    bytes[0x7FFF] = 0x0E;
    ByteStream image = StreamOf(bytes);
    EXPECT_EQ(GetBits(state, image, 8), 0xAEu);
    EXPECT_EQ(state.BitBuffer, 0x06180000u);
    EXPECT_EQ(state.BitsLeft, 27);
    EXPECT_EQ(state.BlockOffset, 0u);
    EXPECT_EQ(state.BlockBudget, 254);
    // The next base 0x8000 equals RingEnd only in the first pass, where it wraps to RingStart;
    // with RingEnd 0x400 the base moves on to 0x8000 and no wrap is recorded.
    EXPECT_EQ(state.BlockBase, ring_end == 0x8000 ? 0u : 0x8000u);
    EXPECT_EQ(ReaderWrapped(state), ring_end == 0x8000);
  }
}

TEST(GetBitsTest, AfterTheLastCrossing) {
  DecoderState state{};
  state.BlockOffset = 0;
  state.BlockBudget = 0;
  state.BitsLeft = 3;
  state.BitBuffer = 5;
  ByteStream image;  // nothing may be fetched
  // With no crossings left and too few bits held, the call returns the held bits shifted up by the
  // shortfall (5 << 5 = 0xA0) and leaves the state as it was; fields that fit are still taken.
  ExpectSteps(state, image,
              {
                  {8, 0xA0, 5, 3, 0},
                  {1, 1, 2, 2, 0},
                  {2, 2, 0, 0, 0},
                  {1, 0, 0, 0, 0},
                  {32, 0, 0, 0, 0},
              });
  EXPECT_TRUE(ReaderExhausted(state));
}

// Widths of 32 and more follow the shift rule; the state columns show how far.
TEST(GetBitsTest, WideFields) {
  const std::vector<uint8_t> words = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  struct Case {
    const char* what;
    uint8_t bits_left;
    uint32_t bit_buffer;
    uint32_t n;
    uint32_t result, bit_buffer_after, bits_left_after, block_offset_after;
  };
  // BitsLeft keeps 32 - n modulo 256 (255 for 33, 225 for 63, 218 for 70), and a width of 70 masks
  // and shifts like 6.
  const Case cases[] = {
      {"n=0 on a fresh state", 0, 0, 0, 0, 0, 0, 16},
      {"n=32 fresh", 0, 0, 32, 0x12345678, 0, 0, 20},
      {"n=32 with 5 held", 5, 0x15, 32, (0x15u << 27) | (0x12345678u & 0x7FFFFFF),
       0x12345678u >> 27, 5, 20},
      {"n=40 with 10 held", 10, 0x2AB, 40, (0x2ABu << 30) | (0x12345678u & 0x3FFFFFFF),
       0x12345678u >> 30, 2, 20},
      {"n=33 fresh", 0, 0, 33, 0, 0, 255, 20},
      {"n=63 fresh", 0, 0, 63, 0, 0, 225, 20},
      {"n=70 fresh", 0, 0, 70, 0x12345678u & 0x3F, 0x12345678u >> 6, 218, 20},
  };
  for (const Case& c : cases) {
    DecoderState state = FreshState();
    state.BitsLeft = c.bits_left;
    state.BitBuffer = c.bit_buffer;
    ByteStream image = ImageWithStream(words);
    EXPECT_EQ(GetBits(state, image, c.n), c.result) << c.what;
    EXPECT_EQ(state.BitBuffer, c.bit_buffer_after) << c.what;
    EXPECT_EQ(state.BitsLeft, c.bits_left_after) << c.what;
    EXPECT_EQ(state.BlockOffset, c.block_offset_after) << c.what;
  }
}

// After a 33-bit field has stored 255 in BitsLeft, calls are served from the
// empty buffer until BitsLeft drops below the width asked for.
TEST(GetBitsTest, HugeBitsLeftServesZeros) {
  DecoderState state = FreshState();
  ByteStream image = ImageWithStream({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(GetBits(state, image, 33), 0u);
  EXPECT_EQ(state.BitsLeft, 255);
  // 31 eight-bit reads take 248 of the 255 bits without fetching, leaving 7 and the offset at 20.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(GetBits(state, image, 8), 0u);
  EXPECT_EQ(state.BitsLeft, 7);
  EXPECT_EQ(state.BlockOffset, 20u);
}

TEST(GetBitsTest, ExactEndFetchesNothingAndOneMoreBitFails) {
  DecoderState state = FreshState();
  ByteStream image = ImageWithStream({0xAA, 0xBB, 0xCC, 0xDD});
  EXPECT_EQ(GetBits(state, image, 32), 0xAABBCCDDu);
  const DecoderState before = state;
  EXPECT_THROW(GetBits(state, image, 1), ECorruptStream);
  // The failed fetch past the four stream bytes leaves the whole state unchanged.
  EXPECT_EQ(state, before);
}

TEST(GetBitsTest, FirstFetchIsAtHeaderPlusSixteen) {
  for (const uint32_t base : {0u, 32u}) {
    std::vector<uint8_t> bytes(base + 16, 0xEE);
    bytes.insert(bytes.end(), {0x01, 0x02, 0x03, 0x04});
    ByteStream image = StreamOf(bytes);
    DecoderState state = FreshState(base);
    EXPECT_EQ(GetBits(state, image, 32), 0x01020304u) << base;
  }
}

// A full block budget: 8,188 words from the first block, 8,192 from each next
// one, then the stop test holds even though the image has more.
TEST(GetBitsTest, BudgetOfTwoHundredFiftyFiveCrossings) {
  // 8,188 + 254 × 8,192 = 2,088,956 words: the 255th crossing ends the budget before the last
  // block is read, leaving BlockBase at block 255.
  std::vector<uint8_t> bytes(256 * 0x8000, 0);
  for (size_t i = 0; i < bytes.size(); i += 4) bytes[i + 3] = 1;  // every word is 1
  ByteStream image = StreamOf(bytes);
  DecoderState state = FreshState();
  state.RingEnd = 0xFFFFFFE0u;  // never reached
  uint32_t words = 0;
  while (!ReaderExhausted(state)) {
    ASSERT_EQ(GetBits(state, image, 32), 1u);
    ++words;
  }
  EXPECT_EQ(words, 2088956u);
  EXPECT_EQ(state.BlockBase, 255u * 0x8000);
  EXPECT_FALSE(ReaderWrapped(state));
  // Once exhausted, a 1-bit request with nothing held returns 0 without fetching.
  EXPECT_EQ(GetBits(state, image, 1), 0u);
  EXPECT_EQ(state.BitsLeft, 0);
}

}  // namespace
}  // namespace vortanix

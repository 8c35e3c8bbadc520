/*
 * Checks ByteStream, a growable in-memory buffer with a size, a 32-bit position and a capacity.
 * Writes extend the size and move the position, and reads that find too few bytes throw
 * EReadError. A position with its top bit set counts as negative, sizes must stay within 0 to
 * kMaxSize, capacity grows in multiples of kCapacityStep, and a move leaves the source empty.
 */
#include "common/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/errors.h"

namespace vortanix {
namespace {

TEST(ByteStreamTest, WriteGrowsAndReadAdvances) {
  ByteStream stream;
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  stream.Write(bytes, 5);
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.Position(), 5);
  // Overwrite inside the content: the size stays.
  stream.SetPosition(1);
  const uint8_t nine = 9;
  stream.Write(&nine, 1);
  EXPECT_EQ(stream.Size(), 5);

  stream.SetPosition(0);
  uint8_t got[5];
  // Reading back from 0 shows the overwrite landed at index 1, and that a read advances the
  // position by its count.
  stream.Read(got, 5);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 5), (std::vector<uint8_t>{1, 9, 3, 4, 5}));
  EXPECT_EQ(stream.Position(), 5);
}

// Reads that find fewer bytes than asked fail, wherever the position is.
TEST(ByteStreamTest, ShortReadsFail) {
  ByteStream stream;
  const uint8_t bytes[8] = {};
  stream.Write(bytes, 8);
  struct Case {
    uint32_t position;
    int32_t count;
    bool fails;
  };
  // {5, 4} fails because 5 + 4 passes the 8 bytes held, while {8, 0} succeeds: a zero-length read
  // at the very end is allowed.
  const Case cases[] = {
      {0, 8, false},          {4, 4, false}, {5, 4, true},
      {8, 1, true},           {8, 0, false}, {100, 1, true},  // beyond the end
      {0x80000000u, 1, true},                                 // acts as a negative position
      {0xFFFFFFFFu, 1, true},
  };
  for (const Case& c : cases) {
    stream.SetPosition(c.position);
    uint8_t sink[8];
    if (c.fails) {
      EXPECT_THROW(stream.Read(sink, c.count), EReadError) << c.position << "+" << c.count;
    } else {
      EXPECT_NO_THROW(stream.Read(sink, c.count)) << c.position << "+" << c.count;
    }
  }
}

TEST(ByteStreamTest, NegativePositionRefusesWrites) {
  ByteStream stream;
  // 0x80000000 read as a signed 32-bit position is negative, so the write throws and the size
  // stays 0.
  stream.SetPosition(0x80000000u);
  const uint8_t byte = 1;
  EXPECT_THROW(stream.Write(&byte, 1), EWriteError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(ByteStreamTest, SizeLimitIsSignedThirtyTwoBits) {
  ByteStream stream;
  EXPECT_THROW(stream.SetSize(ByteStream::kMaxSize + 1), EStreamError);
  EXPECT_THROW(stream.SetSize(-1), EStreamError);
  // A write whose end passes the largest size fails before growing.
  stream.SetPosition(static_cast<uint32_t>(ByteStream::kMaxSize));
  const uint8_t byte = 1;
  // The capacity staying 0 shows that the end check comes before any allocation.
  EXPECT_THROW(stream.Write(&byte, 1), EStreamError);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Capacity(), 0);
}

TEST(ByteStreamTest, CapacityGrowsInSteps) {
  ByteStream stream;
  const uint8_t byte = 7;
  int reallocations = 0;
  int64_t capacity = stream.Capacity();
  // Passing with at most 10 capacity changes over 100,000 one-byte writes requires each growth to
  // take far more than the single byte asked for.
  for (int i = 0; i < 100000; ++i) {
    stream.Write(&byte, 1);
    if (stream.Capacity() != capacity) {
      ++reallocations;
      capacity = stream.Capacity();
      EXPECT_EQ(capacity % ByteStream::kCapacityStep, 0);
    }
  }
  EXPECT_EQ(stream.Size(), 100000);
  EXPECT_LE(reallocations, 10);
}

TEST(ByteStreamTest, SetSizeShrinksAndKeepsContent) {
  ByteStream stream;
  const uint8_t bytes[] = {1, 2, 3, 4};
  stream.Write(bytes, 4);
  stream.SetSize(2);
  EXPECT_EQ(stream.Size(), 2);
  // Growing again after the shrink must not disturb the kept bytes; only those two are checked,
  // not the third byte.
  stream.SetSize(3);
  EXPECT_EQ(stream.Data()[0], 1);
  EXPECT_EQ(stream.Data()[1], 2);
}

TEST(ByteStreamTest, MoveTransfersContent) {
  ByteStream stream;
  const uint8_t bytes[] = {1, 2, 3};
  stream.Write(bytes, 3);
  ByteStream moved(std::move(stream));
  EXPECT_EQ(moved.Size(), 3);
  EXPECT_EQ(stream.Size(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(std::memcmp(moved.Data(), bytes, 3), 0);
}

}  // namespace
}  // namespace vortanix

/*
 * Tests the container scan and the single-stream decode on containers built by the test support,
 * fed through sources that differ in how they hand out bytes: whole reads, small reads of shifting
 * sizes, and reads that report runs of zeros as holes to skip. Each row of a scan is checked
 * against the stream the builder recorded, and FindMagic is checked at every start position and
 * behind near misses.
 */
#include "api/stream_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "support/container_files.h"
#include "support/crafted_files.h"
#include "support/edge_files.h"

namespace vortanix {
namespace {

using container::Container;
using container::ContainerBuilder;
using container::ExpectedStream;

// A view on the string's bytes; the string must outlive the source built on it.
std::span<const uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The bytes of a string, read in order.
class StringSource : public ByteSource {
 public:
  explicit StringSource(const std::string& bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* destination, size_t count) override {
    // Takes the least of what was asked, what NextReadSize allows and what remains, so a read at
    // the end returns 0.
    const size_t taken = std::min({count, NextReadSize(), bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, taken, destination);
    position_ += taken;
    read_ += taken;
    return taken;
  }
  uint64_t Skip(uint64_t count) override {
    // Skipped bytes move the position but are not counted in BytesRead, which therefore measures
    // only bytes copied out.
    const size_t passed = std::min<size_t>(count, bytes_.size() - position_);
    position_ += passed;
    return passed;
  }
  size_t BytesRead() const { return read_; }

 protected:
  // By default nothing limits a read but the request and the remaining bytes.
  virtual size_t NextReadSize() { return bytes_.size(); }
  const std::string& bytes_;
  size_t position_ = 0;

 private:
  size_t read_ = 0;
};

// Hands the bytes out in reads of ever-changing small sizes, so that magics
// and images fall across every kind of read boundary.
class TrickleSource final : public StringSource {
 public:
  using StringSource::StringSource;

 private:
  // Starting from 1, the sizes run 8, 57, 400, 2801, 3212 and so on, always between 1 and 4099
  // bytes.
  size_t NextReadSize() override { return step_ = step_ * 7 % 4099 + 1; }
  size_t step_ = 1;
};

// Says where long runs of zeros lie, as a sparse file's holes.
class HoleySource final : public StringSource {
 public:
  using StringSource::StringSource;
  // Counts the zeros from the current position on; runs shorter than 4096 bytes are reported as 0,
  // so only long runs count as holes.
  uint64_t ZerosAhead() override {
    size_t end = position_;
    while (end < bytes_.size() && bytes_[end] == '\0') ++end;
    return end - position_ >= 4096 ? end - position_ : 0;
  }
};

// Compares every scanned row with the builder's record, in order; the extent is compared only for
// recognised streams, since the record holds 0 for the others.
void ExpectRows(const ScanResult& result, const Container& container) {
  EXPECT_EQ(result.ContainerSize, container.Bytes.size());
  ASSERT_EQ(result.Streams.size(), container.Streams.size());
  for (size_t i = 0; i < container.Streams.size(); ++i) {
    const ScannedStream& found = result.Streams[i];
    const ExpectedStream& expected = container.Streams[i];
    SCOPED_TRACE("stream at " + std::to_string(expected.Offset));
    EXPECT_EQ(found.Offset, expected.Offset);
    EXPECT_EQ(found.Recognised ? found.Decoded.Extent : 0u, expected.Extent);
    EXPECT_EQ(found.After, expected.After);
    EXPECT_EQ(OutcomeName(found), expected.Outcome);
    EXPECT_EQ(found.Decoded.Header.DecompressedSize, expected.DecompressedSize);
    EXPECT_EQ(found.Decoded.Output.Size(), 0) << "outputs are not kept";
  }
}

TEST(ScanStreamsTest, FindsEveryStreamWhateverTheReads) {
  const Container container = container::MixedContainer();
  {
    MemorySource source(BytesOf(container.Bytes));
    ExpectRows(ScanStreams(source, false), container);
  }
  {
    // The same container in small reads of shifting sizes must give the same rows, so no magic or
    // image is lost at a read boundary.
    TrickleSource source(container.Bytes);
    ExpectRows(ScanStreams(source, false), container);
  }
}

// Each stream decodes as the same bytes would alone, and the sink sees its
// output as it is found.
TEST(ScanStreamsTest, HandsEachOutputToTheSink) {
  const Container container = container::MixedContainer();
  MemorySource source(BytesOf(container.Bytes));
  std::vector<std::string> outputs;
  // The sink is called once per stream, in order, with the decoded output still in place.
  ScanStreams(source, false, [&](ScannedStream& found) {
    outputs.emplace_back(reinterpret_cast<const char*>(found.Decoded.Output.Data()),
                         static_cast<size_t>(found.Decoded.Output.Size()));
  });
  ASSERT_EQ(outputs.size(), container.Streams.size());
  // Only some rows are checked by content; their indices follow the order MixedContainer lays its
  // streams out in.
  EXPECT_EQ(outputs[0], "ababababab");
  EXPECT_EQ(outputs[2], edge::LiteralText(container::kLongLiterals));
  EXPECT_EQ(outputs[4], "a");
}

TEST(ScanStreamsTest, PassesOverHolesWithoutReadingThem) {
  // Twenty MiB of zeros (20 << 20 bytes) make the hole.
  constexpr size_t kZeros = size_t{20} << 20;
  const Container container = container::MixedContainer(kZeros);
  HoleySource source(container.Bytes);
  ExpectRows(ScanStreams(source, false), container);
  // Fewer than the non-zero bytes plus 2 MiB may be read, so nearly all of the hole must be
  // skipped rather than read.
  EXPECT_LT(source.BytesRead(), container.Bytes.size() - kZeros + (size_t{2} << 20));
}

// The largest stream the reader can fetch, past the scan's first image, and
// streams one after another with no byte between them.
TEST(ScanStreamsTest, TakesTheLargestImageAndAdjacentStreams) {
  const std::string budget = edge::BudgetExceededFile();
  ContainerBuilder builder;
  // Three filler bytes, a stream whose extent is 255 × 32768 = 8355840 bytes, five more filler
  // bytes, then two 20-byte extents of the example back to back.
  builder.Filler(3)
      .Stream(budget, 255 * 32768, "budget", edge::kBudgetExceededSize)
      .Filler(5)
      .Stream(testing::AsString(testing::ExampleFile()), 20, "ok", 10)
      .Stream(testing::AsString(testing::ExampleFile()), 20, "ok", 10);
  const Container container = builder.Build();
  TrickleSource source(container.Bytes);
  ExpectRows(ScanStreams(source, true), container);
}

TEST(ScanStreamsTest, CountsTokensWhenAskedAndFindsNothingInNothing) {
  const std::string example = testing::AsString(testing::ExampleFile());
  MemorySource source(BytesOf(example));
  // Passing true asks for token counts; the example holds two literals and one match.
  const ScanResult result = ScanStreams(source, true);
  ASSERT_EQ(result.Streams.size(), 1u);
  ASSERT_TRUE(result.Streams[0].Decoded.Tokens);
  EXPECT_EQ(result.Streams[0].Decoded.Tokens->Literals, 2u);
  EXPECT_EQ(result.Streams[0].Decoded.Tokens->Matches, 1u);

  for (const std::string& nothing :
       {std::string(), std::string("Vortani"), container::Filler(3000000, 9)}) {
    MemorySource empty(BytesOf(nothing));
    const ScanResult none = ScanStreams(empty, false);
    EXPECT_TRUE(none.Streams.empty());
    EXPECT_EQ(none.ContainerSize, nothing.size());
  }
}

TEST(DecodeStreamAtTest, DecodesAsIfTheFileBeganThere) {
  const Container container = container::MixedContainer();
  for (const ExpectedStream& expected : container.Streams) {
    SCOPED_TRACE("stream at " + std::to_string(expected.Offset));
    TrickleSource source(container.Bytes);
    const ScannedStream found = DecodeStreamAt(source, expected.Offset, false);
    EXPECT_EQ(found.Recognised, expected.Outcome != "not-vortanix");
    EXPECT_EQ(OutcomeName(found), expected.Outcome);
    if (!found.Recognised) continue;
    EXPECT_EQ(found.Decoded.Extent, expected.Extent);
    // Behind the extent lies the rest of the file, other streams included.
    EXPECT_EQ(found.After, container.Bytes.size() - expected.Offset - expected.Extent);
  }
  const uint64_t first = container.Streams[0].Offset;
  // One byte either side of the first stream, the container's end, and 2^40 far beyond it: none
  // may be taken for a stream.
  for (const uint64_t offset :
       {first - 1, first + 1, uint64_t{container.Bytes.size()}, uint64_t{1} << 40}) {
    MemorySource source(BytesOf(container.Bytes));
    EXPECT_FALSE(DecodeStreamAt(source, offset, false).Recognised) << offset;
  }
}

TEST(FindMagicTest, FindsTheFirstWholeMagic) {
  // Two bytes, a magic cut short by one letter, then whole magics at 9 and 17.
  const std::string text = "xxVortaniVortanixVortanix";
  const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(FindMagic(begin, begin + text.size()), begin + 9);
  EXPECT_EQ(FindMagic(begin, begin + 16), nullptr) << "a magic cut by the end";
  EXPECT_EQ(FindMagic(begin + 9, begin + 17), begin + 9) << "exactly the magic";
  EXPECT_EQ(FindMagic(begin, begin), nullptr);
}

// Sixteen starts are tested at a time and the rest one by one: a magic at
// every place of a buffer, behind a near miss of each kind.
TEST(FindMagicTest, FindsAMagicAtEveryPlace) {
  // Every size from 8 to 70 bytes and every start where the eight-byte magic still fits.
  for (size_t size = 8; size <= 70; ++size) {
    for (size_t at = 0; at + 8 <= size; ++at) {
      std::string bytes(size, 'x');
      if (at >= 8) bytes.replace(0, 8, "VortaniX");  // the first letter only
      if (at >= 9) bytes.replace(1, 8, "Vxxxxxxx");  // the first and the last letter
      bytes.replace(at, 8, "Vortanix");
      const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
      EXPECT_EQ(FindMagic(begin, begin + size), begin + at) << size << " " << at;
      // Ending the search one byte short of the magic's end must find nothing, near misses
      // included.
      EXPECT_EQ(FindMagic(begin, begin + at + 7), nullptr) << size << " " << at;
    }
  }
}

}  // namespace
}  // namespace vortanix

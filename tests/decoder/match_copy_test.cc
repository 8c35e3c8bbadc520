// The match copies against the byte-by-byte copy they stand in for: the same
// bytes for every distance and length, and nothing written beyond the room
// each one may use.
#include "decoder/match_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vortanix {
namespace {

constexpr uint8_t kUntouched = 0xA5;

struct Copier {
  const char* name;
  std::function<void(uint8_t*, uint32_t, uint32_t)> copy;
  uint32_t min_length;  // shortest match it takes
  int64_t slop;         // how far past the end it may write
};

// Every copier on every pair of a distance and a length, from a source of
// random bytes, in a buffer whose bytes past the allowed room must stay as
// they were.
TEST(MatchCopyTest, SameBytesAsTheByteByByteCopy) {
  const std::vector<Copier> copiers = {
    {"CopyChunked",
     [](uint8_t* d, uint32_t dist, uint32_t len) { CopyChunked(d, dist, len, false); }, 1,
     kCopySlop},
    {"CopyChunked streamed",
     [](uint8_t* d, uint32_t dist, uint32_t len) { CopyChunked(d, dist, len, true); }, 1,
     kCopySlop},
    {"CopyLong", CopyLong, 1, 0},
#if defined(__SSE2__)
    {"CopyStreamed", CopyStreamed, kStreamMatch, 63},
#endif
  };
  const uint32_t distances[] = {1,  2,  3,  5,  7,   8,    9,    15,   16,   17,   31,   32,
                                33, 63, 64, 65, 100, 2047, 2048, 2049, 4096, 5000, 40000};
  const uint32_t lengths[] = {1,   2,   3,   15,   16,   17,    31,    32,    33,
                              255, 256, 257, 1000, 3000, 16384, 16385, 70000, 100003};
  constexpr uint32_t kPrefix = 40000;
  std::mt19937 rng(7);
  std::vector<uint8_t> prefix(kPrefix);
  for (uint8_t& byte : prefix) byte = static_cast<uint8_t>(rng());

  for (const Copier& copier : copiers) {
    for (const uint32_t distance : distances) {
      for (const uint32_t length : lengths) {
        if (length < copier.min_length) continue;
        const std::string where = std::string(copier.name) + ", distance " +
                                  std::to_string(distance) + ", length " + std::to_string(length);
        // Starts at every alignment in turn, so that streamed stores and
        // chunks meet every offset within a cache line.
        const uint32_t lead = (distance + length) % 64;
        std::vector<uint8_t> expected(lead + kPrefix + length + 128, kUntouched);
        std::copy(prefix.begin(), prefix.end(), expected.begin() + lead);
        std::vector<uint8_t> actual = expected;
        uint8_t* const start = expected.data() + lead + kPrefix;
        for (uint32_t i = 0; i < length; ++i) start[i] = (start - distance)[i];

        copier.copy(actual.data() + lead + kPrefix, distance, length);
        const size_t end = lead + kPrefix + length;
        ASSERT_TRUE(std::equal(actual.begin(), actual.begin() + static_cast<ptrdiff_t>(end),
                               expected.begin()))
            << where;
        for (size_t i = end + static_cast<size_t>(copier.slop); i < actual.size(); ++i) {
          ASSERT_EQ(actual[i], kUntouched) << where << ": written " << i - end << " past the end";
        }
      }
    }
  }
}

}  // namespace
}  // namespace vortanix

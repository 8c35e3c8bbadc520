// Slow, obviously right versions of what the compressor computes, and the
// sample inputs the tests run them on.
#ifndef VORTANIX_TESTS_ENCODER_REFERENCE_H_
#define VORTANIX_TESTS_ENCODER_REFERENCE_H_

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoder/match_lengths.h"
#include "encoder/uint24_array.h"

namespace vortanix::testing {

inline uint32_t NaiveMatch(const std::vector<uint8_t>& data, uint32_t at, uint32_t distance) {
  uint32_t length = 0;
  while (at + length < data.size() && data[at + length] == data[at - distance + length]) ++length;
  return length;
}

// Longest match at every position within 2^distance_bits back, 0 below 2:
// for each distance, the run of equal bytes counted from the end.
inline std::vector<uint32_t> NaiveLongest(const std::vector<uint8_t>& data, int distance_bits) {
  const size_t n = data.size();
  std::vector<uint32_t> longest(n, 0);
  const uint64_t window = std::min<uint64_t>(uint64_t{1} << distance_bits, n);
  for (uint32_t d = 1; d < window + 1 && d < n; ++d) {
    uint32_t run = 0;
    for (size_t i = n; i-- > d;) {
      run = data[i] == data[i - d] ? run + 1 : 0;
      longest[i] = std::max(longest[i], run);
    }
  }
  for (auto& length : longest) {
    if (length < 2) length = 0;
  }
  return longest;
}

// A table of exact lengths, as the compressor keeps them.
inline MatchLengths Exact(const std::vector<uint32_t>& longest) {
  return MatchLengths::FromLengths(longest, ~uint32_t{0});
}

inline Uint24Array Packed(const std::vector<uint32_t>& values) {
  Uint24Array packed(values.size());
  for (size_t i = 0; i < values.size(); ++i) packed.Set(i, values[i]);
  return packed;
}

// Longest matches of `n` positions (at least 2,300,000) as a window could
// have them, long enough to be cut into pieces on several threads: random
// matches, a long stretch without any, and one run of 900,000 bytes across
// several pieces.
inline std::vector<uint32_t> LongLengths(uint32_t n = 3'000'000) {
  std::vector<uint32_t> longest(n);
  uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  uint32_t before = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t length = 0;
    if (i >= 1'000'000 && i < 1'900'000) {
      length = 1'900'000 - i;
    } else if (i < 2'100'000 || i >= 2'300'000) {
      const uint32_t pick = next() % 100;
      length = pick < 30 ? 0 : pick < 97 ? 2 + next() % 30 : 100 + next() % 30000;
    }
    // A match goes on one byte shorter at the next position.
    length = std::min(std::max(length, before > 0 ? before - 1 : 0), n - i);
    longest[i] = length;
    before = length;
  }
  return longest;
}

// Cheapest parse by trying every token at every position.
inline uint64_t NaiveParseCost(const std::vector<uint32_t>& longest, int distance_bits,
                               int length_bits) {
  const size_t n = longest.size();
  const uint64_t cap = (uint64_t{1} << length_bits) + 1;
  const uint64_t match = 1 + static_cast<uint64_t>(distance_bits + length_bits);
  std::vector<uint64_t> cost(n + 1, 0);
  for (size_t i = n; i-- > 0;) {
    cost[i] = 9 + cost[i + 1];
    for (uint64_t k = 2; k <= std::min<uint64_t>(longest[i], cap); ++k) {
      cost[i] = std::min(cost[i], match + cost[i + k]);
    }
  }
  return cost[0];
}

struct Sample {
  std::string Name;
  std::vector<uint8_t> Data;
};

inline std::vector<uint8_t> RandomBytes(size_t size, int alphabet, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>('a' + random() % static_cast<uint32_t>(alphabet));
  return bytes;
}

inline std::vector<uint8_t> BytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Random and highly repetitive inputs of a few hundred to a few thousand
// bytes: long runs, short periods, runs with different ends, near-copies,
// a Fibonacci word.
inline std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  samples.push_back({"random256", RandomBytes(1500, 256, 1)});
  samples.push_back({"random2", RandomBytes(2000, 2, 2)});
  samples.push_back({"random4", RandomBytes(1800, 4, 3)});
  samples.push_back({"run", std::vector<uint8_t>(1200, 'z')});
  std::vector<uint8_t> runs(700, 'a');
  runs.push_back(0);
  runs.insert(runs.end(), 700, 'a');
  runs.push_back('b');
  runs.insert(runs.end(), 300, 'a');
  samples.push_back({"runs", runs});
  std::string periodic;
  while (periodic.size() < 1500) periodic += "abcab";
  samples.push_back({"periodic", BytesOf(periodic)});
  std::vector<uint8_t> copies = RandomBytes(400, 3, 4);
  std::vector<uint8_t> block = copies;
  std::mt19937 random(5);
  for (int k = 0; k < 4; ++k) {
    block[random() % block.size()] ^= 1;  // each copy a little different
    copies.insert(copies.end(), block.begin(), block.end());
  }
  samples.push_back({"near_copies", copies});
  std::string a = "a", b = "ab";
  while (b.size() < 2000) a = std::exchange(b, b + a);
  samples.push_back({"fibonacci", BytesOf(b)});
  samples.push_back({"text", BytesOf("it is a truth universally acknowledged, that a single man in "
                                     "possession of a good fortune, must be in want of a wife. "
                                     "however little known the feelings or views of such a man may "
                                     "be on his first entering a neighbourhood, this truth is so "
                                     "well fixed in the minds of the surrounding families")});
  return samples;
}

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_ENCODER_REFERENCE_H_

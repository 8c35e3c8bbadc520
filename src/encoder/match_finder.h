// MatchFinder: the longest earlier match at every position, for every window.
//
// For a window of 2^d bytes (d = 0 to 24) and a position i, the longest match
// is the largest L such that the L bytes from i equal the L bytes from i - D
// for some distance D from 1 to 2^d (the two may overlap, as a byte-by-byte
// copy allows). It never runs past the end of the data. Lengths below 2 are
// reported as 0, since no match is that short. The results are exact.
//
// The windows are visited from the widest down; each visit sees the matches
// of one window for all positions. Memory: about 33 bytes per data byte.
#ifndef VORTANIX_ENCODER_MATCH_FINDER_H_
#define VORTANIX_ENCODER_MATCH_FINDER_H_

#include <cstdint>
#include <functional>
#include <span>

#include "encoder/large_array.h"

namespace vortanix {

struct WindowMatches {
  int DistanceBits = 0;
  // Length[i]: the longest match at i within 2^DistanceBits back, or 0.
  std::span<const uint32_t> Length;
  // Distance[i]: a distance (1 to 2^DistanceBits) with a match of Length[i]
  // bytes; meaningful only where Length[i] >= 2.
  std::span<const uint32_t> Distance;
  // 2 * (size + 1) words that the visitor may use as it likes until it
  // returns.
  std::span<uint32_t> Scratch;
};

class MatchFinder {
 public:
  // For `data`, which must outlive the finder (at most 16,777,215 bytes).
  explicit MatchFinder(std::span<const uint8_t> data);

  // The narrowest window that reaches back to position 0 from every position:
  // every wider window gives the same matches.
  int WidestBits() const { return widest_bits_; }

  // Calls `visit` for d = highest, highest - 1, ..., lowest, each time with the
  // matches for windows of 2^d bytes. Requires 0 <= lowest <= highest <=
  // WidestBits(). May be called once (this or the next). Uses the calling
  // thread and up to two more.
  void VisitWindows(int highest, int lowest,
                    const std::function<void(const WindowMatches&)>& visit);

  // The same for the windows that `visit` asks for: it starts with highest,
  // and after each window d `visit` returns the next one it wants, below d
  // (below lowest to stop). Windows it passes over cost far less than visited
  // ones.
  void VisitChosenWindows(int highest, int lowest,
                          const std::function<int(const WindowMatches&)>& visit);

 private:
  struct Entry {
    uint32_t Key;  // start position, and in the top byte a hint (see source)
    uint32_t Lcp;  // common prefix with the entry before it in the same list
  };

  void BuildLists(int target);
  void ListsFromTop(int target);
  void WidestWindowMatches();
  void PassBothWays(bool query, bool first, int target);
  void PassOverLists(bool aligned, uint64_t first_block, uint64_t end_block, bool query, bool first,
                     int target);
  template <int kLevels>
  void ScanLists(bool aligned, uint64_t first_block, uint64_t end_block, bool query, bool first,
                 bool extract);
  template <int kLevels>
  void SplitAlignedBlocks(const Entry* from, Entry* to, uint32_t first_block, uint32_t end_block);
  void Narrow(int target, bool split_done);
  void NarrowTo(int target);

  std::span<const uint8_t> data_;
  uint32_t size_ = 0;
  int widest_bits_ = 0;
  int level_ = 0;              // the lists hold blocks of 2^level_ positions
  LargeArray<Entry> aligned_;  // blocks at multiples of 2^level_
  LargeArray<Entry> shifted_;  // blocks at odd multiples of 2^(level_ - 1)
  LargeArray<Entry> spare_;
  LargeArray<uint32_t> length_;
  LargeArray<uint32_t> distance_;
  LargeArray<uint8_t> class_;  // hint of the latest result, by position
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_MATCH_FINDER_H_

// MatchFinder: a longest earlier match at every position, for a window.
//
// For a window of 2^d bytes (d = 0 to 24) and a position i, the longest match
// is the largest L such that the L bytes from i equal the L bytes from i - D
// for some distance D from 1 to 2^d (the two may overlap, as a byte-by-byte
// copy allows). It never runs past the end of the data. Lengths below 2 count
// as no match.
//
// The finder gives, for one window at a time, a distance with a longest match
// at every position; MeasureLengths (match_lengths.h) then measures the
// lengths. A distance may be asked to be exact only up to some length: its
// match is then at least as long as the longest one or at least that long,
// which is all a parse with length fields that cannot say more needs.
//
// Memory, for n bytes of data: the distances, 3n bytes. The widest windows
// (from an eighth of the data, or a 64th once it is sorted) walk the sorted
// suffixes of all the data: their starts and common prefixes by rank, 3n
// bytes each (9n at the peak of building them: the order as the sorter
// leaves it, 4n, compacted in place to 3n, and the common prefixes by start
// and by rank, 3n each). The others sort overlapping segments of the data,
// each the window before its positions, the positions and the bytes after
// them that matches are measured into; a segment takes 5 bytes per byte
// (12 where matches are measured beyond 255 bytes) while it is searched,
// and the segments under way at once keep within 6n.
#ifndef VORTANIX_ENCODER_MATCH_FINDER_H_
#define VORTANIX_ENCODER_MATCH_FINDER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "encoder/uint24_array.h"
#include "encoder/work_meter.h"

namespace vortanix {

struct WindowDistances {
  // Distance[i]: a distance from 1 to min(2^DistanceBits, i) whose match at
  // i is at least min(longest, ExactUpTo) bytes long, or 0 where the longest
  // match is shorter than 2.
  Uint24Array Distance;
  int DistanceBits = -1;  // -1 before the first window
  uint32_t ExactUpTo = 0;
};

// The plain tables of VisitWindows (8 bytes a position more): lengths exact
// up to kPlainExactUpTo, and at least that long where they say so.
inline constexpr uint32_t kPlainExactUpTo = (uint32_t{1} << 16) + 1;

struct WindowMatches {
  int DistanceBits = 0;
  // Length[i]: the longest match at i within 2^DistanceBits back, or 0.
  std::span<const uint32_t> Length;
  // Distance[i]: a distance (1 to 2^DistanceBits) with a match of Length[i]
  // bytes; meaningful only where Length[i] >= 2.
  std::span<const uint32_t> Distance;
};

// How one window is searched; chosen by the finder, or fixed for tests.
struct FinderPlan {
  enum class Method { kShort, kWhole, kSegments };
  Method How = Method::kWhole;
  uint32_t SegmentSize = 0;  // positions answered by each segment
  unsigned Threads = 1;
};

class MatchFinder {
 public:
  // For `data`, which must outlive the finder (at most 16,777,215 bytes), on
  // up to `threads` threads (0: one per core); `meter` (may be null) hears
  // the work done.
  explicit MatchFinder(std::span<const uint8_t> data, unsigned threads = 0,
                       WorkMeter* meter = nullptr);

  // The narrowest window that reaches back to position 0 from every position:
  // every wider window gives the same matches.
  int WidestBits() const { return widest_bits_; }

  // Fills `distances` for windows of 2^distance_bits (at most WidestBits()),
  // exact up to at least `exact_up_to`. Where `distances` holds a wider
  // window's, exact up to as much, the positions whose distance fits the
  // window keep it: nothing nearer is longer. `plan` overrides the finder's
  // own choice (for tests).
  void Find(int distance_bits, uint32_t exact_up_to, WindowDistances& distances,
            std::optional<FinderPlan> plan = std::nullopt);

  // What Find would do, and the work it expects, in the meter's units.
  FinderPlan PlanFor(int distance_bits, uint32_t exact_up_to) const;
  double ExpectedWork(int distance_bits, uint32_t exact_up_to) const;
  // The same with the whole data's sort counted as done (`sorted`) or not,
  // for estimates made ahead of the windows that come first.
  double ExpectedWork(int distance_bits, uint32_t exact_up_to, bool sorted) const;

  // Frees the sorted suffixes of the whole data, kept for further wide
  // windows (6 bytes a position).
  void ReleaseSorted();
  bool HoldsSorted() const { return sorted_.has_value(); }

  // For tools and tests, in plain tables: calls `visit` with the matches for
  // windows of 2^d bytes, for the windows d that `visit` asks for
  // (0 <= lowest <= d <= highest <= WidestBits()): it starts with highest,
  // and after each window d `visit` returns the next one it wants, below d
  // (below lowest to stop).
  void VisitChosenWindows(int highest, int lowest,
                          const std::function<int(const WindowMatches&)>& visit);

 private:
  struct SortedData {
    Uint24Array Position;  // by rank
    Uint24Array Lcp;       // by rank: common prefix with the rank before
  };

  void BuildSorted();
  double WholeSortWork() const;
  void FindWhole(uint32_t window, bool keep_fitting, WindowDistances& distances);
  void FindInSegments(uint32_t window, uint32_t exact_up_to, const FinderPlan& plan,
                      bool keep_fitting, WindowDistances& distances);
  void Advance(EncodePhase phase, double units) const;

  std::span<const uint8_t> data_;
  uint32_t size_ = 0;
  unsigned threads_ = 1;
  WorkMeter* meter_ = nullptr;
  int widest_bits_ = 0;
  std::optional<SortedData> sorted_;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_MATCH_FINDER_H_

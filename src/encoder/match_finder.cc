#include "encoder/match_finder.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <utility>
#include <vector>

#include "encoder/short_windows.h"
#include "encoder/suffix_array.h"

namespace vortanix {
namespace {

constexpr uint32_t kUnbounded = 0xFFFFFFFFu;
constexpr uint32_t kPosMask = 0x00FFFFFFu;  // positions are below 2^24
constexpr uint32_t kHintShift = 24;
constexpr uint32_t kNoHint = 31u << kHintShift;
// Aligned blocks up to this size are split in place through a small buffer;
// larger ones through another array, in a pass of their own.
constexpr int kInPlaceLevel = 18;

// Runs both jobs, the second on a thread of its own.
template <class First, class Second>
void RunBoth(First first, Second second) {
  std::thread other(second);
  first();
  other.join();
}

struct Found {
  uint32_t Length;
  uint32_t Distance;
};

// ceil(log2(distance)) for distance >= 1.
uint32_t DistanceClass(uint32_t distance) {
  return static_cast<uint32_t>(std::bit_width(distance - 1));
}

}  // namespace

// How the matches are found.
//
// A match at distance D from i is a common prefix of the suffixes at i and
// i - D. Among suffixes in sorted order the common prefix of two of them is
// the smallest common prefix of neighbours between them, so the longest match
// within a window is found at the suffix that lies nearest to i in sorted
// order among those that start inside the window, on one side or the other.
//
// The lists. At level e every position appears in two lists of suffixes in
// sorted order: the aligned list of its block [m 2^e, (m+1) 2^e) and the
// shifted list of its block [m 2^e - 2^(e-1), m 2^e + 2^(e-1)). Each list sits
// in its array at the indices of the positions it covers (clipped to the
// data), and every entry carries its common prefix with the entry before it in
// the same list. The lists of level e serve the windows of 2^(e-1) bytes: the
// window [i - 2^(e-1), i) of a position i in the upper half of a block lies
// within that block, and the upper halves of all aligned and shifted blocks
// cover every position once. About half of a block's entries start inside
// any one such window, so walking from i through its list finds the nearest
// one on each side in a few steps; a side stops early once the common prefix
// has fallen to the best found so far.
//
// Narrowing from level e to e - 1: the aligned lists split into their halves;
// the shifted lists of level e - 1 are the middle halves of the lists of level
// e (of an aligned one where the centre is an odd multiple of 2^(e-1), of a
// shifted one where it is an even one). Two entries that become neighbours
// get the smallest common prefix of those between them. No step looks at the
// data again.
//
// Windows are visited from the widest down. A position whose best match in
// the wider window lies at most 2^d back keeps it for 2^d: nothing in the
// smaller window can be longer, and a walk would only risk trading the
// distance for a farther one of the same length. The latest ceil(log2(D)) of
// every position's best distance D (0 for no match) is kept in a table of
// bytes, and each entry carries a copy in its top byte (31 for not yet
// known). The copy in a position's other list may lag behind, but a best
// distance only ever shrinks from one window to the next, so a copy that says
// "close enough" is right, and one that does not is checked in the table
// before walking.

MatchFinder::MatchFinder(std::span<const uint8_t> data)
    : data_(data), size_(static_cast<uint32_t>(data.size())) {
  const uint32_t n = size_;
  // The smallest d with 2^d >= n - 1, the longest distance there is.
  widest_bits_ = n <= 2 ? 0 : static_cast<int>(std::bit_width(n - 2));
  length_ = LargeArray<uint32_t>(n);
  distance_ = LargeArray<uint32_t>(n);
  class_ = LargeArray<uint8_t>(n);
  // One entry more than positions, so that a spare list can lend two cost
  // tables of size + 1 words to the visitor.
  spare_ = LargeArray<Entry>(n + 1);
}

// The sorted lists of the top level, needed only for windows above the short
// ones.
void MatchFinder::BuildLists() {
  const uint32_t n = size_;
  level_ = widest_bits_ + 1;
  aligned_ = LargeArray<Entry>(n + 1);
  shifted_ = LargeArray<Entry>(n + 1);
  // The suffix tables borrow the shifted array until the first lists exist.
  // Meanwhile a second thread takes the first-touch cost of the other arrays.
  uint32_t* order = reinterpret_cast<uint32_t*>(shifted_.Data());
  uint32_t* lcp = order + n + 1;
  {
    std::thread toucher([&] {
      aligned_.Touch();
      spare_.Touch();
      length_.Touch();
      distance_.Touch();
      class_.Touch();
    });
    BuildSuffixTables(data_, {order, n}, {lcp, n});
    toucher.join();
  }
  auto gather = [&](uint32_t begin, uint32_t end) {
    for (uint32_t r = begin; r < end; ++r) {
      const uint32_t pos = order[r];
      aligned_[r] = Entry{pos | kNoHint, r == 0 ? 0 : lcp[pos]};
    }
  };
  if (n >= (1u << 16)) {
    RunBoth([&] { gather(0, n / 2); }, [&] { gather(n / 2, n); });
  } else {
    gather(0, n);
  }
  // At the top level the single aligned block holds everything; the shifted
  // blocks divide it at 2^widest_bits_.
  const uint32_t half = uint32_t{1} << widest_bits_;
  Entry* low = shifted_.Data();
  Entry* high = shifted_.Data() + std::min(half, n);
  uint32_t low_min = 0, high_min = 0;
  for (uint32_t r = 0; r < n; ++r) {
    const Entry e = aligned_[r];
    low_min = std::min(low_min, e.Lcp);
    high_min = std::min(high_min, e.Lcp);
    if ((e.Key & kPosMask) < half) {
      *low++ = Entry{e.Key, low_min};
      low_min = kUnbounded;
    } else {
      *high++ = Entry{e.Key, high_min};
      high_min = kUnbounded;
    }
  }
}

void MatchFinder::VisitWindows(int highest, int lowest,
                               const std::function<void(const WindowMatches&)>& visit) {
  const auto report = [&](int d) {
    WindowMatches matches;
    matches.DistanceBits = d;
    matches.Length = length_.Span();
    matches.Distance = distance_.Span();
    matches.Scratch = std::span<uint32_t>(reinterpret_cast<uint32_t*>(spare_.Data()),
                                          2 * (static_cast<size_t>(size_) + 1));
    visit(matches);
  };
  // The lists serve the windows above the short ones.
  const int listed_lowest = std::max(lowest, kShortWindowBits + 1);
  if (highest >= listed_lowest) {
    BuildLists();
    while (level_ > highest + 1) {
      PassBothWays(false, false, true);
      Narrow(level_ <= kInPlaceLevel);
    }
    for (int d = highest; d >= listed_lowest; --d) {
      const bool narrow = d > listed_lowest;
      if (d == widest_bits_) {
        // The shifted lists need no results of this window to be narrowed.
        const uint64_t blocks = (size_ + (uint64_t{1} << level_) - 1) >> level_;
        RunBoth(
            [&] {
              WidestWindowMatches();
              if (narrow) PassOverLists(true, 0, blocks, false, false, true);
            },
            [&] {
              if (narrow) PassOverLists(false, 0, blocks + 1, false, false, true);
            });
      } else {
        const bool first = d == highest;
        PassBothWays(true, first, narrow);
      }
      if (narrow) Narrow(level_ <= kInPlaceLevel);
      report(d);
    }
  }
  for (int d = std::min(highest, kShortWindowBits); d >= lowest; --d) {
    FindShortWindowMatches(data_, d, length_.Span(), distance_.Span());
    report(d);
  }
}

// The widest window reaches position 0 from everywhere, so the best match at
// a position comes from the nearest entries on either side, in the single
// sorted list of the top level, that start before it: the previous and the
// next smaller start. One pass with a stack finds both; each entry also gets
// its hint.
void MatchFinder::WidestWindowMatches() {
  const uint32_t n = size_;
  Entry* list = aligned_.Data();
  uint32_t* length = length_.Data();
  uint32_t* distance = distance_.Data();
  // The stack: list indices with rising starts, each with the smallest common
  // prefix between it and the entry above it (for the top: the current one).
  // Its own memory, since the shifted lists are narrowed into spare_ at the
  // same time; it grows only as deep as starts keep rising in sorted order.
  std::vector<uint32_t> index, gap;
  index.reserve(4096);
  gap.reserve(4096);
  size_t top = 0;  // entries in use
  const auto settle = [&](uint32_t x) {
    const uint32_t pos = list[x].Key & kPosMask;
    const uint32_t hint = length[pos] >= 2 ? DistanceClass(distance[pos]) : 0;
    class_[pos] = static_cast<uint8_t>(hint);
    list[x].Key = pos | hint << kHintShift;
  };
  for (uint32_t x = 0; x < n; ++x) {
    const uint32_t pos = list[x].Key & kPosMask;
    if (top > 0) gap[top - 1] = std::min(gap[top - 1], list[x].Lcp);
    while (top > 0 && (list[index[top - 1]].Key & kPosMask) > pos) {
      // x starts earlier: it is the next smaller start of the entry on top.
      const uint32_t y = index[top - 1];
      const uint32_t y_pos = list[y].Key & kPosMask;
      const uint32_t common = gap[top - 1];
      if (common >= 2 && common > length[y_pos]) {
        length[y_pos] = common;
        distance[y_pos] = y_pos - pos;
      }
      settle(y);
      --top;
      if (top > 0) gap[top - 1] = std::min(gap[top - 1], common);
    }
    length[pos] = 0;
    if (top > 0 && gap[top - 1] >= 2) {
      length[pos] = gap[top - 1];
      distance[pos] = pos - (list[index[top - 1]].Key & kPosMask);
    }
    if (top == index.size()) {
      index.push_back(0);
      gap.push_back(0);
    }
    index[top] = x;
    gap[top] = kUnbounded;
    ++top;
  }
  while (top > 0) settle(index[--top]);
}

// One pass over some aligned or shifted lists of the current level: finds
// the matches for the windows of half a block at the positions in upper
// halves; copies the middle halves into spare_ as the shifted lists of the
// next level; and splits small aligned blocks into their halves, the aligned
// lists of the next level, through a buffer back into their place.
// Walks both ways at once from list[x] to the nearest entries whose suffix
// starts inside [pos - window, pos); the common prefix only shrinks on the
// way, so a side stops as soon as it cannot beat the best so far.
template <class Entry>
Found NearestInWindow(const Entry* list, uint32_t count, uint32_t x, uint32_t pos,
                      uint32_t window) {
  uint32_t best = 1, best_distance = 0;
  uint32_t right_min = kUnbounded, left_min = kUnbounded;
  uint32_t right = x + 1, left = x;
  bool go_right = right<count, go_left = left> 0;
  while (go_right || go_left) {
    if (go_right) {
      right_min = std::min(right_min, list[right].Lcp);
      const uint32_t back = pos - (list[right].Key & kPosMask);
      if (right_min <= best) {
        go_right = false;
      } else if (back - 1 < window) {
        best = right_min;
        best_distance = back;
        go_right = false;
      } else {
        go_right = ++right < count;
      }
    }
    if (go_left) {
      left_min = std::min(left_min, list[left].Lcp);
      const uint32_t back = pos - (list[left - 1].Key & kPosMask);
      if (left_min <= best) {
        go_left = false;
      } else if (back - 1 < window) {
        best = left_min;
        best_distance = back;
        go_left = false;
      } else {
        go_left = --left > 0;
      }
    }
  }
  return best >= 2 ? Found{best, best_distance} : Found{0, 0};
}

// Both kinds of lists, on two threads: by kind while there are few blocks,
// else each thread half of the blocks of each kind.
void MatchFinder::PassBothWays(bool query, bool first, bool extract) {
  const uint64_t block = uint64_t{1} << level_;
  const uint64_t aligned_blocks = (size_ + block - 1) / block;
  const uint64_t shifted_blocks = (size_ + block / 2 + block - 1) / block;
  if (aligned_blocks < 4) {
    RunBoth([&] { PassOverLists(true, 0, aligned_blocks, query, first, extract); },
            [&] { PassOverLists(false, 0, shifted_blocks, query, first, extract); });
    return;
  }
  RunBoth(
      [&] {
        PassOverLists(true, 0, aligned_blocks / 2, query, first, extract);
        PassOverLists(false, 0, shifted_blocks / 2, query, first, extract);
      },
      [&] {
        PassOverLists(true, aligned_blocks / 2, aligned_blocks, query, first, extract);
        PassOverLists(false, shifted_blocks / 2, shifted_blocks, query, first, extract);
      });
}

void MatchFinder::PassOverLists(bool aligned, uint64_t first_block, uint64_t end_block, bool query,
                                bool first, bool extract) {
  const uint32_t n = size_;
  const int64_t block = int64_t{1} << level_;
  const uint32_t window = static_cast<uint32_t>(block / 2);
  const uint32_t window_class = static_cast<uint32_t>(level_ - 1);
  const uint32_t quarter = static_cast<uint32_t>(block / 4);
  const bool split = aligned && extract && level_ <= kInPlaceLevel;
  std::vector<Entry> halves(split ? static_cast<size_t>(block) : 0);
  Entry* lists = aligned ? aligned_.Data() : shifted_.Data();
  Entry* next = spare_.Data();
  uint32_t* length = length_.Data();
  uint32_t* distance = distance_.Data();
  uint8_t* classes = class_.Data();
  const int64_t offset = aligned ? 0 : -block / 2;
  for (uint64_t b = first_block; b < end_block; ++b) {
    const int64_t start = static_cast<int64_t>(b) * block + offset;
    const uint32_t lo = static_cast<uint32_t>(std::max<int64_t>(start, 0));
    const uint32_t hi = static_cast<uint32_t>(std::min<int64_t>(start + block, n));
    if (lo >= hi) continue;
    Entry* list = lists + lo;
    const uint32_t count = hi - lo;
    const int64_t centre = start + block / 2;
    // Positions from `upper` on are the ones this block answers for.
    const uint32_t upper = static_cast<uint32_t>(std::clamp<int64_t>(centre, 0, n));
    // The middle half, [centre - quarter, centre + quarter), as an unsigned
    // offset test that also works for a start below 0.
    const uint32_t middle_lo = static_cast<uint32_t>(centre - quarter);
    Entry* out = next + std::clamp<int64_t>(centre - quarter, 0, n);
    Entry dummy;
    uint32_t run_min = 0;
    const uint32_t mid = static_cast<uint32_t>(std::min<int64_t>(centre, n));
    // Only a splitting pass has the halves buffer; without it there is
    // nothing to point into.
    Entry* low = halves.data();
    Entry* high = split ? halves.data() + (mid - std::min(mid, lo)) : nullptr;
    uint32_t low_min = 0, high_min = 0;
    for (uint32_t x = 0; x < count; ++x) {
      const uint32_t key = list[x].Key;
      const uint32_t pos = key & kPosMask;
      // One branch, rarely taken: a position of the upper half whose hint
      // says that its match may lie too far back.
      const bool look = (pos >= upper) & ((key >> kHintShift) > window_class);
      if (query && look) {
        uint32_t hint = first ? kNoHint >> kHintShift : classes[pos];
        if (hint > window_class) {
          const Found found = NearestInWindow(list, count, x, pos, window);
          length[pos] = found.Length;
          hint = 0;
          if (found.Length != 0) {
            distance[pos] = found.Distance;
            hint = DistanceClass(found.Distance);
          }
          classes[pos] = static_cast<uint8_t>(hint);
        }
        // Else only this entry's hint lagged behind the latest result.
        list[x].Key = pos | hint << kHintShift;
      }
      if (extract) {
        run_min = std::min(run_min, list[x].Lcp);
        const bool inside = pos - middle_lo < 2 * quarter;
        Entry* target = inside ? out : &dummy;
        *target = Entry{list[x].Key, run_min};
        out += inside;
        run_min = inside ? kUnbounded : run_min;
      }
      if (split) {
        // The two halves of the block, in its buffer until the pass is over.
        low_min = std::min(low_min, list[x].Lcp);
        high_min = std::min(high_min, list[x].Lcp);
        const bool up = pos >= mid;
        Entry* target = up ? high : low;
        *target = Entry{list[x].Key, up ? high_min : low_min};
        high += up;
        low += !up;
        high_min = up ? kUnbounded : high_min;
        low_min = up ? low_min : kUnbounded;
      }
    }
    if (split) std::copy(halves.data(), halves.data() + count, list);
  }
}

// The aligned lists of the next level from those of this one, block by block.
void MatchFinder::SplitAlignedBlocks(const Entry* from, Entry* to, uint32_t first_block,
                                     uint32_t end_block) {
  const uint32_t n = size_;
  const uint32_t block = uint32_t{1} << level_;
  const uint32_t half = block / 2;
  for (uint32_t b = first_block; b < end_block; ++b) {
    const uint32_t lo = b * block;
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{lo} + block, n));
    const uint32_t mid = std::min(lo + half, hi);
    Entry* low = to + lo;
    Entry* high = to + mid;
    uint32_t low_min = 0, high_min = 0;
    for (uint32_t x = lo; x < hi; ++x) {
      const Entry e = from[x];
      low_min = std::min(low_min, e.Lcp);
      high_min = std::min(high_min, e.Lcp);
      const bool up = (e.Key & kPosMask) >= mid;
      Entry* target = up ? high : low;
      *target = Entry{e.Key, up ? high_min : low_min};
      high += up;
      low += !up;
      high_min = up ? kUnbounded : high_min;
      low_min = up ? low_min : kUnbounded;
    }
  }
}

// Moves to the next level once both passes are done: the shifted lists of the
// next level are in spare_; the aligned ones are in place already, or get
// split now into the spent shifted array.
void MatchFinder::Narrow(bool split_done) {
  if (!split_done) {
    const uint32_t block = uint32_t{1} << level_;
    const uint32_t blocks = static_cast<uint32_t>((uint64_t{size_} + block - 1) / block);
    const Entry* from = aligned_.Data();
    Entry* to = shifted_.Data();
    if (blocks >= 2) {
      RunBoth([&] { SplitAlignedBlocks(from, to, 0, blocks / 2); },
              [&] { SplitAlignedBlocks(from, to, blocks / 2, blocks); });
    } else {
      SplitAlignedBlocks(from, to, 0, blocks);
    }
    std::swap(aligned_, shifted_);  // shifted_ now holds the spent aligned lists
  }
  std::swap(shifted_, spare_);  // spare_ now holds spent lists
  --level_;
}

}  // namespace vortanix

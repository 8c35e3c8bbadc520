#include "encoder/match_finder.h"

#include <algorithm>
#include <bit>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/errors.h"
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
// A narrowing pass goes down at most this many levels: every entry updates
// the running common prefix of each list it might go to.
constexpr int kMaxNarrowing = 4;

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

// The sorted lists of the top level, or of the target level below it, needed
// only for windows above the short ones.
void MatchFinder::BuildLists(int target) {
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
  if (target < level_ - 1) return ListsFromTop(target);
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
  VisitChosenWindows(highest, lowest, [&](const WindowMatches& matches) {
    visit(matches);
    return matches.DistanceBits - 1;
  });
}

void MatchFinder::VisitChosenWindows(int highest, int lowest,
                                     const std::function<int(const WindowMatches&)>& visit) {
  const auto report = [&](int d) {
    WindowMatches matches;
    matches.DistanceBits = d;
    matches.Length = length_.Span();
    matches.Distance = distance_.Span();
    matches.Scratch = std::span<uint32_t>(reinterpret_cast<uint32_t*>(spare_.Data()),
                                          2 * (static_cast<size_t>(size_) + 1));
    // Anything not below d ends the visits, like anything below lowest.
    const int next = visit(matches);
    return next < d ? next : lowest - 1;
  };
  // The lists serve the windows above the short ones.
  const int listed_lowest = std::max(lowest, kShortWindowBits + 1);
  int d = highest;
  if (d >= listed_lowest) {
    BuildLists(d + 1);
    bool first = true;
    bool step_by_one = true;
    while (d >= listed_lowest) {
      NarrowTo(d + 1);
      // The pass that answers d also narrows by one level, for d - 1, while
      // the visitor asks for one window after the other; once it passes
      // some over, it likely goes on so, and the narrowing waits for its
      // answer.
      const int target = d > listed_lowest && step_by_one ? d : d + 1;
      if (d == widest_bits_) {
        // The shifted lists need no results of this window to be narrowed.
        const uint64_t blocks = (size_ + (uint64_t{1} << level_) - 1) >> level_;
        RunBoth(
            [&] {
              WidestWindowMatches();
              PassOverLists(true, 0, blocks, false, false, target);
            },
            [&] { PassOverLists(false, 0, blocks + 1, false, false, target); });
      } else {
        PassBothWays(true, first, target);
      }
      Narrow(target, level_ <= kInPlaceLevel);
      first = false;
      const int next = report(d);
      step_by_one = next == d - 1;
      d = next;
    }
  }
  while (d >= lowest) {
    FindShortWindowMatches(data_, d, length_.Span(), distance_.Span());
    d = report(d);
  }
}

// Straight from the single sorted list of the top level to the lists of the
// target level, in one pass over it on two threads: each entry goes to the
// aligned and the shifted list of its position, and gets the smallest common
// prefix since the entry before it in that list, a range minimum over the
// top list. Ranges of up to kChunk - 1 are scanned; longer ones take the
// minima to the end of the first chunk and from the start of the last, held
// in the still unused length and distance tables, and a sparse table of
// whole chunks in between.
void MatchFinder::ListsFromTop(int target) {
  constexpr uint32_t kChunkBits = 6;
  constexpr uint32_t kChunk = 1u << kChunkBits;
  const uint32_t n = size_;
  const Entry* list = aligned_.Data();
  uint32_t* from_start = length_.Data();  // minimum from the chunk's start
  uint32_t* to_end = distance_.Data();    // minimum to the chunk's end
  const uint32_t chunks = (n + kChunk - 1) >> kChunkBits;
  const auto chunk_minima = [&](uint32_t first, uint32_t end) {
    for (uint32_t c = first; c < end; ++c) {
      const uint32_t lo = c << kChunkBits, hi = std::min(lo + kChunk, n);
      uint32_t run = kUnbounded;
      for (uint32_t r = lo; r < hi; ++r) from_start[r] = run = std::min(run, list[r].Lcp);
      run = kUnbounded;
      for (uint32_t r = hi; r-- > lo;) to_end[r] = run = std::min(run, list[r].Lcp);
    }
  };
  RunBoth([&] { chunk_minima(0, chunks / 2); }, [&] { chunk_minima(chunks / 2, chunks); });
  // sparse[k][c]: the minimum over chunks c to c + 2^k - 1.
  std::vector<std::vector<uint32_t>> sparse(std::max<size_t>(std::bit_width(chunks), 1));
  sparse[0].resize(chunks);
  for (uint32_t c = 0; c < chunks; ++c) sparse[0][c] = to_end[c << kChunkBits];
  for (size_t k = 1; k < sparse.size(); ++k) {
    const uint32_t width = uint32_t{1} << (k - 1);
    sparse[k].resize(chunks);
    for (uint32_t c = 0; c + width < chunks; ++c) {
      sparse[k][c] = std::min(sparse[k - 1][c], sparse[k - 1][c + width]);
    }
  }
  // The minimum over the ranks after `last` up to `r`.
  const auto range_min = [&](uint32_t last, uint32_t r) {
    const uint32_t lo = last + 1;
    if (r - lo < kChunk) {
      uint32_t m = kUnbounded;
      for (uint32_t k = lo; k <= r; ++k) m = std::min(m, list[k].Lcp);
      return m;
    }
    uint32_t m = std::min(to_end[lo], from_start[r]);
    const uint32_t first = (lo >> kChunkBits) + 1, end = r >> kChunkBits;
    if (first < end) {
      // first < end, so the width is at least 1 and k is a valid shift.
      const uint32_t k = std::bit_width(end - first) - 1;
      // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
      m = std::min({m, sparse[k][first], sparse[k][end - (uint32_t{1} << k)]});
    }
    return m;
  };
  const uint32_t block = uint32_t{1} << target, half = block / 2;
  const uint32_t aligned_count = (n + block - 1) >> target;
  const uint32_t shifted_count = ((n - 1 + half) >> target) + 1;
  constexpr uint32_t kNone = kUnbounded;
  // Per list: where its next entry goes and the rank of its last one.
  struct Lists {
    std::vector<uint32_t> Next, Last;
  };
  const auto fresh = [&](uint32_t count, bool shifted) {
    Lists lists{std::vector<uint32_t>(count), std::vector<uint32_t>(count, kNone)};
    for (uint32_t b = 0; b < count; ++b) {
      lists.Next[b] = shifted ? (b == 0 ? 0 : b * block - half) : b * block;
    }
    return lists;
  };
  const uint32_t mid = n / 2;
  Lists low_aligned = fresh(aligned_count, false), low_shifted = fresh(shifted_count, true);
  Lists high_aligned = low_aligned, high_shifted = low_shifted;
  // The upper half of the ranks starts where the lower half leaves off.
  for (uint32_t r = 0; r < mid; ++r) {
    const uint32_t pos = list[r].Key & kPosMask;
    const uint32_t a = pos >> target, s = (pos + half) >> target;
    ++high_aligned.Next[a];
    high_aligned.Last[a] = r;
    ++high_shifted.Next[s];
    high_shifted.Last[s] = r;
  }
  Entry* aligned_out = shifted_.Data();
  Entry* shifted_out = spare_.Data();
  const auto scatter = [&](uint32_t begin, uint32_t end, Lists& aligned, Lists& shifted) {
    for (uint32_t r = begin; r < end; ++r) {
      const uint32_t key = list[r].Key;
      const uint32_t pos = key & kPosMask;
      const uint32_t a = pos >> target, s = (pos + half) >> target;
      const uint32_t a_last = aligned.Last[a], s_last = shifted.Last[s];
      aligned_out[aligned.Next[a]++] = Entry{key, a_last == kNone ? 0 : range_min(a_last, r)};
      shifted_out[shifted.Next[s]++] = Entry{key, s_last == kNone ? 0 : range_min(s_last, r)};
      aligned.Last[a] = r;
      shifted.Last[s] = r;
    }
  };
  RunBoth([&] { scatter(0, mid, low_aligned, low_shifted); },
          [&] { scatter(mid, n, high_aligned, high_shifted); });
  std::swap(aligned_, shifted_);  // shifted_ now holds the spent top list
  std::swap(shifted_, spare_);
  level_ = target;
}

// Narrowing passes without queries until the lists serve windows of
// 2^(target - 1) bytes.
void MatchFinder::NarrowTo(int target) {
  while (level_ > target) {
    const int step = std::max(target, level_ - kMaxNarrowing);
    PassBothWays(false, false, step);
    Narrow(step, level_ <= kInPlaceLevel);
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
  // The entry below another stays there until that one leaves, and its gap
  // is then still their common prefix: so both candidates of a position are
  // at hand when it leaves, and its results are written once, with no reads
  // at scattered positions.
  std::vector<uint32_t> index, gap;
  index.reserve(4096);
  gap.reserve(4096);
  size_t top = 0;  // entries in use
  const auto settle = [&](uint32_t next_length, uint32_t next_start) {
    const uint32_t x = index[top - 1];
    const uint32_t pos = list[x].Key & kPosMask;
    uint32_t best = 0, best_distance = 0;
    if (top > 1 && gap[top - 2] >= 2) {
      best = gap[top - 2];
      best_distance = pos - (list[index[top - 2]].Key & kPosMask);
    }
    // The next smaller start only where it is longer.
    if (next_length >= 2 && next_length > best) {
      best = next_length;
      best_distance = pos - next_start;
    }
    length[pos] = best;
    distance[pos] = best_distance;
    list[x].Key = pos | (best >= 2 ? DistanceClass(best_distance) : 0) << kHintShift;
  };
  for (uint32_t x = 0; x < n; ++x) {
    const uint32_t pos = list[x].Key & kPosMask;
    if (top > 0) gap[top - 1] = std::min(gap[top - 1], list[x].Lcp);
    while (top > 0 && (list[index[top - 1]].Key & kPosMask) > pos) {
      // x starts earlier: it is the next smaller start of the entry on top.
      const uint32_t common = gap[top - 1];
      settle(common, pos);
      --top;
      if (top > 0) gap[top - 1] = std::min(gap[top - 1], common);
    }
    if (top == index.size()) {
      index.push_back(0);
      gap.push_back(0);
    }
    index[top] = x;
    gap[top] = kUnbounded;
    ++top;
  }
  for (; top > 0; --top) settle(0, 0);
  // The table of hints in text order, apart: one scattered write less above.
  uint8_t* classes = class_.Data();
  for (uint32_t p = 0; p < n; ++p) {
    classes[p] = static_cast<uint8_t>(length[p] >= 2 ? DistanceClass(distance[p]) : 0);
  }
}

// Walks both ways at once from list[x] to the nearest entries whose suffix
// starts inside [pos - window, pos); the common prefix only shrinks on the
// way, so a side stops as soon as it cannot beat the best so far.
template <class Entry>
Found NearestInWindow(const Entry* list, uint32_t count, uint32_t x, uint32_t pos,
                      uint32_t window) {
  uint32_t best = 1, best_distance = 0;
  uint32_t right_min = kUnbounded, left_min = kUnbounded;
  uint32_t right = x + 1, left = x;
  bool go_right = right < count;
  bool go_left = left > 0;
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
void MatchFinder::PassBothWays(bool query, bool first, int target) {
  if (!query && target == level_) return;
  const uint64_t block = uint64_t{1} << level_;
  const uint64_t aligned_blocks = (size_ + block - 1) / block;
  const uint64_t shifted_blocks = (size_ + block / 2 + block - 1) / block;
  if (aligned_blocks < 4) {
    RunBoth([&] { PassOverLists(true, 0, aligned_blocks, query, first, target); },
            [&] { PassOverLists(false, 0, shifted_blocks, query, first, target); });
    return;
  }
  RunBoth(
      [&] {
        PassOverLists(true, 0, aligned_blocks / 2, query, first, target);
        PassOverLists(false, 0, shifted_blocks / 2, query, first, target);
      },
      [&] {
        PassOverLists(true, aligned_blocks / 2, aligned_blocks, query, first, target);
        PassOverLists(false, shifted_blocks / 2, shifted_blocks, query, first, target);
      });
}

void MatchFinder::PassOverLists(bool aligned, uint64_t first_block, uint64_t end_block, bool query,
                                bool first, int target) {
  switch (level_ - target) {
    case 0:
      if (query) ScanLists<1>(aligned, first_block, end_block, query, first, false);
      return;
    case 1:
      return ScanLists<1>(aligned, first_block, end_block, query, first, true);
    case 2:
      return ScanLists<2>(aligned, first_block, end_block, query, first, true);
    case 3:
      return ScanLists<3>(aligned, first_block, end_block, query, first, true);
    case 4:
      return ScanLists<4>(aligned, first_block, end_block, query, first, true);
    default:
      throw Exception("internal error: narrowing by " + std::to_string(level_ - target) +
                      " levels");
  }
}

// One pass over some aligned or shifted lists of the current level: finds
// the matches for the windows of half a block at the positions in upper
// halves; copies the shifted lists of the level kLevels below out of them
// into spare_ (each lies within one list of this level: in a shifted one if
// its centre is a multiple of this level's block size, else in an aligned
// one); and splits small aligned blocks into their parts, the aligned lists
// of that level, through a buffer back into their place. Each list to be
// written keeps the smallest common prefix since its last entry.
template <int kLevels>
void MatchFinder::ScanLists(bool aligned, uint64_t first_block, uint64_t end_block, bool query,
                            bool first, bool extract) {
  constexpr uint32_t kParts = 1u << kLevels;
  const uint32_t n = size_;
  const int64_t block = int64_t{1} << level_;
  const uint32_t window = static_cast<uint32_t>(block / 2);
  const uint32_t window_class = static_cast<uint32_t>(level_ - 1);
  const int part_bits = level_ - kLevels;
  const uint32_t part = uint32_t{1} << part_bits;  // block size of the level narrowed to
  const uint32_t half_part = part / 2;
  const bool split = aligned && extract && level_ <= kInPlaceLevel;
  std::vector<Entry> buffer(split ? static_cast<size_t>(block) : 0);
  Entry* lists = aligned ? aligned_.Data() : shifted_.Data();
  Entry* next = spare_.Data();
  uint32_t* length = length_.Data();
  uint32_t* distance = distance_.Data();
  uint8_t* classes = class_.Data();
  const int64_t offset = aligned ? 0 : -block / 2;
  // Where each part goes: the two outer ones of an aligned block belong to
  // shifted blocks of this level and go nowhere.
  uint32_t step[kParts + 1];
  for (uint32_t k = 0; k <= kParts; ++k) step[k] = aligned ? (k > 0 && k < kParts) : k == 1;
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
    // A shifted block feeds only the shifted list around its centre, as an
    // unsigned offset test that also works for a start below 0; an aligned
    // one feeds those around its inner multiples of `part`.
    const int64_t base = aligned ? start : centre - half_part;
    const uint32_t base_pos = static_cast<uint32_t>(base);
    Entry dummy;
    Entry* shifted_out[kParts + 1];
    uint32_t shifted_min[kParts + 1];
    for (uint32_t k = 0; k <= kParts; ++k) {
      const int64_t from = aligned ? start + int64_t{k} * part - half_part : base;
      shifted_out[k] = step[k] ? next + std::clamp<int64_t>(from, 0, n) : &dummy;
      shifted_min[k] = 0;
    }
    // Only a splitting pass has the buffer; without it there is nothing to
    // point into.
    Entry* aligned_out[kParts];
    uint32_t aligned_min[kParts];
    for (uint32_t k = 0; k < kParts; ++k) {
      aligned_out[k] =
          split ? buffer.data() + std::min<uint64_t>(uint64_t{k} * part, count) : nullptr;
      aligned_min[k] = 0;
    }
    // The same for one level down, without arrays.
    const uint32_t middle_lo = static_cast<uint32_t>(centre - half_part);
    Entry* out = next + std::clamp<int64_t>(centre - half_part, 0, n);
    uint32_t run_min = 0;
    const uint32_t mid = static_cast<uint32_t>(std::min<int64_t>(centre, n));
    Entry* low = split ? buffer.data() : nullptr;
    Entry* high = split ? buffer.data() + (mid - std::min(mid, lo)) : nullptr;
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
      if (extract && kLevels == 1) {
        // One level down: the middle half of either kind of block, and the
        // two halves of an aligned one.
        const Entry e = list[x];
        run_min = std::min(run_min, e.Lcp);
        const bool inside = pos - middle_lo < part;
        Entry* target = inside ? out : &dummy;
        *target = Entry{e.Key, run_min};
        out += inside;
        run_min = inside ? kUnbounded : run_min;
        if (split) {
          low_min = std::min(low_min, e.Lcp);
          high_min = std::min(high_min, e.Lcp);
          const bool up = pos >= mid;
          Entry* half = up ? high : low;
          *half = Entry{e.Key, up ? high_min : low_min};
          high += up;
          low += !up;
          high_min = up ? kUnbounded : high_min;
          low_min = up ? low_min : kUnbounded;
        }
      } else if (extract) {
        const Entry e = list[x];
        const uint32_t from_base = pos - base_pos;
        uint32_t k = 1;
        if (aligned) {
          k = (from_base + half_part) >> part_bits;
        } else {
          k = from_base < part ? 1 : 0;
        }
        // The running minima are updated and restarted lane by lane alike,
        // which keeps them in vector registers.
        for (uint32_t t = 0; t <= kParts; ++t) shifted_min[t] = std::min(shifted_min[t], e.Lcp);
        *shifted_out[k] = Entry{e.Key, shifted_min[k]};
        shifted_out[k] += step[k];
        for (uint32_t t = 0; t <= kParts; ++t) shifted_min[t] |= t == k ? kUnbounded : 0;
        if (split) {
          const uint32_t j = from_base >> part_bits;
          for (uint32_t t = 0; t < kParts; ++t) aligned_min[t] = std::min(aligned_min[t], e.Lcp);
          *aligned_out[j]++ = Entry{e.Key, aligned_min[j]};
          for (uint32_t t = 0; t < kParts; ++t) aligned_min[t] |= t == j ? kUnbounded : 0;
        }
      }
    }
    if (split) std::copy(buffer.data(), buffer.data() + count, list);
  }
}

// The aligned lists kLevels below from those of this level, block by block.
template <int kLevels>
void MatchFinder::SplitAlignedBlocks(const Entry* from, Entry* to, uint32_t first_block,
                                     uint32_t end_block) {
  constexpr uint32_t kParts = 1u << kLevels;
  const uint32_t n = size_;
  const uint32_t block = uint32_t{1} << level_;
  const int part_bits = level_ - kLevels;
  const uint32_t part = uint32_t{1} << part_bits;
  for (uint32_t b = first_block; b < end_block; ++b) {
    const uint32_t lo = b * block;
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{lo} + block, n));
    Entry* out[kParts];
    uint32_t run_min[kParts];
    for (uint32_t k = 0; k < kParts; ++k) {
      out[k] = to + std::min<uint64_t>(uint64_t{lo} + uint64_t{k} * part, hi);
      run_min[k] = 0;
    }
    for (uint32_t x = lo; x < hi; ++x) {
      const Entry e = from[x];
      for (uint32_t t = 0; t < kParts; ++t) run_min[t] = std::min(run_min[t], e.Lcp);
      const uint32_t j = ((e.Key & kPosMask) - lo) >> part_bits;
      *out[j]++ = Entry{e.Key, run_min[j]};
      for (uint32_t t = 0; t < kParts; ++t) run_min[t] |= t == j ? kUnbounded : 0;
    }
  }
}

// Moves to the target level once both passes are done: its shifted lists
// are in spare_; the aligned ones are in place already, or get split now
// into the spent shifted array.
void MatchFinder::Narrow(int target, bool split_done) {
  if (target == level_) return;
  if (!split_done) {
    const uint32_t block = uint32_t{1} << level_;
    const uint32_t blocks = static_cast<uint32_t>((uint64_t{size_} + block - 1) / block);
    const Entry* from = aligned_.Data();
    Entry* to = shifted_.Data();
    const auto split = [&](uint32_t first_block, uint32_t end_block) {
      switch (level_ - target) {
        case 1:
          return SplitAlignedBlocks<1>(from, to, first_block, end_block);
        case 2:
          return SplitAlignedBlocks<2>(from, to, first_block, end_block);
        case 3:
          return SplitAlignedBlocks<3>(from, to, first_block, end_block);
        default:
          return SplitAlignedBlocks<4>(from, to, first_block, end_block);
      }
    };
    if (blocks >= 2) {
      RunBoth([&] { split(0, blocks / 2); }, [&] { split(blocks / 2, blocks); });
    } else {
      split(0, blocks);
    }
    std::swap(aligned_, shifted_);  // shifted_ now holds the spent aligned lists
  }
  std::swap(shifted_, spare_);  // spare_ now holds spent lists
  level_ = target;
}

}  // namespace vortanix

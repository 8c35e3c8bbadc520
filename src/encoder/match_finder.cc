#include "encoder/match_finder.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <string>
#include <vector>

#include "common/errors.h"
#include "encoder/large_array.h"
#include "encoder/match_lengths.h"
#include "encoder/parallel.h"
#include "encoder/short_windows.h"
#include "encoder/suffix_array.h"

namespace vortanix {
namespace {

constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

// The finder's estimates of its own work, in units of about a nanosecond
// on one thread, as measured against each other: per byte of the whole data
// sorted, per byte of its common prefixes, per position looked up, per byte
// of a segment sorted with its common prefixes (within the cache, so far
// cheaper), per distance compared in a short window.
constexpr double kSortWork = 31;
constexpr double kLcpWork = 17;
constexpr double kWalkWork = 12;
constexpr double kSegmentSortWork = 19;
constexpr double kShortWork = 0.45;

// Segments answer at least this many positions, so that sorting stays
// efficient for small windows.
constexpr uint32_t kMinSegment = 8192;
// Windows of at least an eighth of the data are found in its sorted
// suffixes: segments would overlap too much. Once those are sorted anyway,
// walks in them still beat sorting segments afresh down to a 64th.
constexpr int kWholeShare = 3;
constexpr int kSortedWholeShare = 6;

// The walks visit positions in sorted order, so their distances lie all
// over memory: each is asked for this many ranks ahead.
constexpr uint32_t kPrefetchAhead = 16;

struct Found {
  uint32_t Length;
  uint32_t Distance;
};

// The sorted suffixes of a segment: starts and common prefixes by rank.
template <class Common>
struct SegmentList {
  const uint32_t* Order;
  const Common* Lcp_;
  uint32_t Pos(uint32_t r) const { return Order[r]; }
  uint32_t Lcp(uint32_t r) const { return Lcp_[r]; }
};

// The sorted suffixes of the whole data, by rank.
struct WholeList {
  const Uint24Array& Position;
  const Uint24Array& Common;
  uint32_t Pos(uint32_t r) const { return Position.Get(r); }
  uint32_t Lcp(uint32_t r) const { return Common.Get(r); }
};

// Walks both ways at once from rank x (the suffix at pos) to the nearest
// ranks whose suffix starts inside [pos - window, pos): among the suffixes
// in sorted order the common prefix of two of them is the smallest common
// prefix of neighbours between them, so the longest match within the window
// is found at the nearest one on one side or the other. The common prefix
// only shrinks on the way, so a side stops as soon as it cannot beat the
// best so far.
template <class List>
Found NearestInWindow(const List& list, uint32_t count, uint32_t x, uint32_t pos, uint32_t window) {
  uint32_t best = 1, best_distance = 0;
  uint32_t right_min = kUnbounded, left_min = kUnbounded;
  uint32_t right = x + 1, left = x;
  bool go_right = right < count;
  bool go_left = left > 0;
  while (go_right || go_left) {
    if (go_right) {
      right_min = std::min(right_min, list.Lcp(right));
      const uint32_t back = pos - list.Pos(right);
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
      left_min = std::min(left_min, list.Lcp(left));
      const uint32_t back = pos - list.Pos(left - 1);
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

// Memory for the segments: the distances and the data take 4 bytes per
// byte, the segments under way together at most this much.
uint64_t SegmentBudget(uint64_t n) {
  return std::max<uint64_t>(6 * n, uint64_t{32} << 20);
}

// Common prefixes up to this length are compared directly, in a byte each;
// longer ones by the Phi method, in four, by start and then by rank.
constexpr uint32_t kDirectLcpLimit = 255;

// Bytes a segment takes per byte of its text while it is searched: its order
// and its common prefixes.
uint64_t SegmentBytesPerByte(uint32_t exact_up_to) {
  return exact_up_to <= kDirectLcpLimit ? 5 : 12;
}

// Drops the suffixes that start at or after `end` from a segment's sorted
// list, in place; each one left gets the smallest common prefix since the
// one before it. Returns how many are left.
template <class Common>
uint32_t DropFrom(uint32_t end, uint32_t* order, Common* lcp, uint32_t count) {
  uint32_t kept = 0;
  uint32_t run = kUnbounded;
  for (uint32_t r = 0; r < count; ++r) {
    run = std::min<uint32_t>(run, lcp[r]);
    if (order[r] >= end) continue;
    order[kept] = order[r];
    lcp[kept] = static_cast<Common>(kept == 0 ? 0 : run);
    ++kept;
    run = kUnbounded;
  }
  return kept;
}

// The distances of the positions from `first` on of a segment from its
// sorted list, which DropFrom has cut to the positions before the segment's
// end.
template <class Common>
void WalkSegment(const SegmentList<Common>& list, uint32_t count, uint32_t first, uint32_t lo,
                 uint32_t window, bool keep_fitting, Uint24Array& distance) {
  for (uint32_t x = 0; x < count; ++x) {
    if (x + kPrefetchAhead < count) distance.Prefetch(lo + list.Pos(x + kPrefetchAhead));
    const uint32_t pos = list.Pos(x);
    if (pos < first) continue;
    if (keep_fitting && distance.Get(lo + pos) <= window) continue;
    distance.Set(lo + pos, NearestInWindow(list, count, x, pos, window).Distance);
  }
}

}  // namespace

MatchFinder::MatchFinder(std::span<const uint8_t> data, unsigned threads, WorkMeter* meter)
    : data_(data),
      size_(static_cast<uint32_t>(data.size())),
      threads_(ThreadsFor(threads)),
      meter_(meter) {
  // The smallest d with 2^d >= n - 1, the longest distance there is.
  widest_bits_ = size_ <= 2 ? 0 : static_cast<int>(std::bit_width(size_ - 2));
}

void MatchFinder::Advance(EncodePhase phase, double units) const {
  if (meter_ != nullptr) meter_->Advance(phase, units);
}

FinderPlan MatchFinder::PlanFor(int distance_bits, uint32_t exact_up_to) const {
  FinderPlan plan;
  plan.Threads = threads_;
  const uint64_t n = size_;
  if (distance_bits <= kShortWindowBits) {
    plan.How = FinderPlan::Method::kShort;
    return plan;
  }
  plan.How = FinderPlan::Method::kWhole;
  const uint64_t window = uint64_t{1} << std::min(distance_bits, widest_bits_);
  const int share = sorted_ ? kSortedWholeShare : kWholeShare;
  if (distance_bits >= widest_bits_ || (window << share) >= n) return plan;
  // Matches measured far beyond a small window make its segments as long as
  // the data, where a walk to the nearest suffix inside the window can be
  // long: comparing every distance is then cheaper.
  const auto direct_if_small = [&] {
    if (distance_bits <= kLongestDirectWindowBits) plan.How = FinderPlan::Method::kShort;
    return plan;
  };
  // Each segment sorts the window before it and the bytes its matches may
  // run on into, besides its own positions; the fewer threads the memory
  // allows, the larger each can be. The best balance takes the least time.
  const uint64_t budget = SegmentBudget(n);
  double best_cost = 0;
  for (uint64_t segment = std::max<uint64_t>(4 * window, kMinSegment);
       segment >= std::max<uint64_t>(window, kMinSegment / 4); segment /= 2) {
    const uint64_t text = window + segment + exact_up_to;
    if (2 * text > n) continue;
    const uint64_t segments = (n + segment - 1) / segment;
    const uint64_t threads = std::min<uint64_t>(
        {threads_, budget / (SegmentBytesPerByte(exact_up_to) * text), segments});
    if (threads == 0) continue;
    // The segments run in waves of `threads`, each as long as a segment.
    const uint64_t waves = (segments + threads - 1) / threads;
    const double cost = static_cast<double>(waves * text);
    if (plan.How == FinderPlan::Method::kSegments && cost >= best_cost) continue;
    plan.How = FinderPlan::Method::kSegments;
    plan.SegmentSize = static_cast<uint32_t>(segment);
    plan.Threads = static_cast<unsigned>(threads);
    best_cost = cost;
  }
  return plan.How == FinderPlan::Method::kWhole ? direct_if_small() : plan;
}

double MatchFinder::ExpectedWork(int distance_bits, uint32_t exact_up_to) const {
  return ExpectedWork(distance_bits, exact_up_to, sorted_.has_value());
}

double MatchFinder::ExpectedWork(int distance_bits, uint32_t exact_up_to, bool sorted) const {
  const double n = size_;
  const FinderPlan plan = PlanFor(distance_bits, exact_up_to);
  switch (plan.How) {
    case FinderPlan::Method::kShort:
      return n * kShortWork * static_cast<double>(uint32_t{1} << distance_bits);
    case FinderPlan::Method::kWhole:
      return (sorted ? 0 : n * (WholeSortWork() + kLcpWork)) + n * kWalkWork;
    case FinderPlan::Method::kSegments: {
      const double window = static_cast<double>(uint64_t{1} << distance_bits);
      const double text = window + plan.SegmentSize + exact_up_to;
      return n / plan.SegmentSize * text * kSegmentSortWork + n * kWalkWork;
    }
  }
  return 0;
}

double MatchFinder::WholeSortWork() const {
  // One thread sorts while the others wait: in the wall time that a
  // progress line follows, that weighs as the same work on every thread.
  return kSortWork * std::max(1u, threads_);
}

void MatchFinder::ReleaseSorted() {
  sorted_.reset();
}

void MatchFinder::Find(int distance_bits, uint32_t exact_up_to, WindowDistances& distances,
                       std::optional<FinderPlan> forced) {
  if (distance_bits < 0 || distance_bits > 24) {
    throw Exception("internal error: window of " + std::to_string(distance_bits) + " bits");
  }
  const uint32_t n = size_;
  distance_bits = std::min(distance_bits, widest_bits_);
  const FinderPlan plan = forced.value_or(PlanFor(distance_bits, exact_up_to));
  // The sorted suffixes are built before the distances take their memory,
  // which keeps the peak at that of the one or the other with the rest.
  if (plan.How == FinderPlan::Method::kWhole && !sorted_) {
    // Sorting again (after the suffixes were freed to make room) starts
    // from nothing: the distances kept would raise the peak.
    distances.Distance.Reset();
    BuildSorted();
  }
  if (distances.Distance.Size() != n) {
    distances.Distance = Uint24Array(n);
    distances.DistanceBits = -1;
  }
  // A wider window's distance that fits this one is still a longest match.
  const bool keep_fitting =
      distances.DistanceBits > distance_bits && distances.ExactUpTo >= exact_up_to;
  const uint32_t window = uint32_t{1} << distance_bits;
  uint32_t exact = n;
  switch (plan.How) {
    case FinderPlan::Method::kShort:
      FindShortWindowDistances(data_, distance_bits, distances.Distance, plan.Threads);
      Advance(EncodePhase::kMatching, ExpectedWork(distance_bits, exact_up_to));
      distances.ExactUpTo = n;
      distances.DistanceBits = distance_bits;
      return;
    case FinderPlan::Method::kWhole:
      FindWhole(window, keep_fitting, distances);
      break;
    case FinderPlan::Method::kSegments:
      FindInSegments(window, exact_up_to, plan, keep_fitting, distances);
      exact = exact_up_to;
      break;
  }
  distances.ExactUpTo = keep_fitting ? std::min(distances.ExactUpTo, exact) : exact;
  distances.DistanceBits = distance_bits;
}

// The whole data sorted once for all wide windows, in 6 bytes a position:
// the order, compacted in place once the Phi method has used it, and the
// common prefixes gathered by rank from those by start.
void MatchFinder::BuildSorted() {
  const uint32_t n = size_;
  LargeArray<uint32_t> order(n);
  SortSuffixes(data_, order.Span());
  Advance(EncodePhase::kSorting, n * WholeSortWork());
  Uint24Array by_start(n);
  PermutedLcp(data_, order.Span(), by_start, threads_);
  SortedData sorted;
  sorted.Position = Uint24Array::Compact(std::move(order));
  sorted.Lcp = Uint24Array(n);
  const size_t pieces = std::max(1u, threads_) * size_t{4};
  RunTasks(threads_, pieces, [&](size_t piece) {
    const uint32_t begin = static_cast<uint32_t>(uint64_t{n} * piece / pieces);
    const uint32_t end = static_cast<uint32_t>(uint64_t{n} * (piece + 1) / pieces);
    for (uint32_t r = begin; r < end; ++r) {
      sorted.Lcp.Set(r, r == 0 ? 0 : by_start.Get(sorted.Position.Get(r)));
    }
  });
  Advance(EncodePhase::kSorting, n * kLcpWork);
  sorted_ = std::move(sorted);
}

void MatchFinder::FindWhole(uint32_t window, bool keep_fitting, WindowDistances& distances) {
  if (!sorted_) BuildSorted();
  const uint32_t n = size_;
  const WholeList list{sorted_->Position, sorted_->Lcp};
  Uint24Array& distance = distances.Distance;
  const size_t pieces = std::max(1u, threads_) * size_t{16};
  RunTasks(threads_, pieces, [&](size_t piece) {
    const uint32_t begin = static_cast<uint32_t>(uint64_t{n} * piece / pieces);
    const uint32_t end = static_cast<uint32_t>(uint64_t{n} * (piece + 1) / pieces);
    for (uint32_t x = begin; x < end; ++x) {
      if (x + kPrefetchAhead < n) distance.Prefetch(list.Pos(x + kPrefetchAhead));
      const uint32_t pos = list.Pos(x);
      if (keep_fitting && distance.Get(pos) <= window) continue;
      distance.Set(pos, NearestInWindow(list, n, x, pos, window).Distance);
    }
    Advance(EncodePhase::kMatching, (end - begin) * kWalkWork);
  });
}

// Each segment answers the positions [a, b): it sorts the window before a,
// since no match reaches further back, and the `exact_up_to` bytes after b,
// which the matches are measured into. Within the segment's text the common
// prefix of the suffixes at i and j < i is the true one cut at the text's
// end, at least exact_up_to bytes after i; so the nearest suffix within the
// window on either side in the segment's order gives min(longest,
// exact_up_to) or more, as promised.
void MatchFinder::FindInSegments(uint32_t window, uint32_t exact_up_to, const FinderPlan& plan,
                                 bool keep_fitting, WindowDistances& distances) {
  const uint32_t n = size_;
  const uint32_t segment = plan.SegmentSize;
  if (segment == 0) throw Exception("internal error: segments of no size");
  const size_t segments = (n + segment - 1) / segment;
  const uint64_t longest_text = uint64_t{window} + segment + exact_up_to;
  const size_t text_capacity = static_cast<size_t>(std::min<uint64_t>(longest_text, n));
  Uint24Array& distance = distances.Distance;
  const bool direct = exact_up_to <= kDirectLcpLimit;
  // Each thread reuses its tables from one segment to the next.
  struct Tables {
    LargeArray<uint32_t> Order;
    LargeArray<uint8_t> Lcp8;
    LargeArray<uint32_t> Lcp32;
    LargeArray<uint32_t> Plcp;
  };
  std::mutex pool_mutex;
  std::vector<Tables> pool;
  RunTasks(plan.Threads, segments, [&](size_t k) {
    const uint32_t a = static_cast<uint32_t>(k * segment);
    const uint32_t b = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{a} + segment));
    const double work = static_cast<double>(b - a) * kWalkWork;
    if (keep_fitting) {
      bool any = false;
      for (uint32_t i = a; i < b && !any; ++i) any = distance.Get(i) > window;
      if (!any) {
        Advance(EncodePhase::kMatching, work);
        return;
      }
    }
    const uint32_t lo = a > window ? a - window : 0;
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{b} + exact_up_to));
    const std::span<const uint8_t> text = data_.subspan(lo, hi - lo);
    Tables tables;
    {
      std::lock_guard lock(pool_mutex);
      if (!pool.empty()) {
        tables = std::move(pool.back());
        pool.pop_back();
      }
    }
    if (tables.Order.Size() == 0) {
      tables.Order = LargeArray<uint32_t>(text_capacity);
      if (direct) {
        tables.Lcp8 = LargeArray<uint8_t>(text_capacity);
      } else {
        tables.Lcp32 = LargeArray<uint32_t>(text_capacity);
        tables.Plcp = LargeArray<uint32_t>(text_capacity);
      }
    }
    const uint32_t count = static_cast<uint32_t>(text.size());
    const std::span<uint32_t> order = tables.Order.Span().first(count);
    SortSuffixes(text, order);
    if (direct) {
      RankLcpUpTo(text, order, tables.Lcp8.Span().first(count), static_cast<uint8_t>(exact_up_to));
    } else {
      // Gathered by rank from a table by start: the reads do not wait on
      // each other, as they would along the cycles of an exchange in place.
      const std::span<uint32_t> plcp = tables.Plcp.Span().first(count);
      PermutedLcp(text, order, plcp, 1);
      uint32_t* lcp = tables.Lcp32.Data();
      for (uint32_t r = 0; r < count; ++r) lcp[r] = plcp[order[r]];
    }
    Advance(EncodePhase::kSorting, static_cast<double>(count) * kSegmentSortWork);
    // The bytes after b are there only to measure matches into: their
    // suffixes would only lengthen the walks.
    const uint32_t first = a - lo, end = b - lo;
    if (direct) {
      const uint32_t kept = DropFrom(end, order.data(), tables.Lcp8.Data(), count);
      WalkSegment(SegmentList<uint8_t>{order.data(), tables.Lcp8.Data()}, kept, first, lo, window,
                  keep_fitting, distance);
    } else {
      const uint32_t kept = DropFrom(end, order.data(), tables.Lcp32.Data(), count);
      WalkSegment(SegmentList<uint32_t>{order.data(), tables.Lcp32.Data()}, kept, first, lo, window,
                  keep_fitting, distance);
    }
    Advance(EncodePhase::kMatching, work);
    std::lock_guard lock(pool_mutex);
    pool.push_back(std::move(tables));
  });
}

void MatchFinder::VisitChosenWindows(int highest, int lowest,
                                     const std::function<int(const WindowMatches&)>& visit) {
  WindowDistances distances;
  std::vector<uint32_t> length(size_), plain_distance(size_);
  for (int d = highest; d >= lowest;) {
    Find(d, kPlainExactUpTo, distances);
    const MatchLengths lengths =
        MeasureLengths(data_, distances.Distance, distances.ExactUpTo, threads_);
    MatchLengths::Forward forward(lengths);
    for (uint32_t i = 0; i < size_; ++i) {
      const uint32_t value = forward.Next();
      length[i] = value >= 2 ? value : 0;
      plain_distance[i] = distances.Distance.Get(i);
    }
    WindowMatches matches;
    matches.DistanceBits = d;
    matches.Length = length;
    matches.Distance = plain_distance;
    const int next = visit(matches);
    // Anything not below d ends the visits, like anything below lowest.
    d = next < d ? next : lowest - 1;
  }
}

}  // namespace vortanix

#include "encoder/width_choice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "encoder/match_finder.h"
#include "encoder/parallel.h"
#include "encoder/parse_cost_bound.h"
#include "encoder/search_budget.h"
#include "encoder/search_meter.h"
#include "encoder/token_writer.h"

namespace vortanix {
namespace {

// Narrower windows are bounded from a window's lengths when it loses at
// least this share to the best.
constexpr double kLeastLoss = 0.03;

}  // namespace

namespace {

struct Candidate {
  Widths Pair;
  uint64_t Bound;
};

// Better: fewer bits, then the smaller DistanceBits, then the smaller
// LengthBits.
bool Beats(uint64_t bits, Widths pair, uint64_t best_bits, Widths best) {
  if (bits != best_bits) return bits < best_bits;
  if (pair.DistanceBits != best.DistanceBits) return pair.DistanceBits < best.DistanceBits;
  return pair.LengthBits < best.LengthBits;
}

// How exact the lengths of a window are made at first: enough for the usual
// length fields, without making the segments of small windows much longer.
// A pair whose field reaches further and that the bound cannot rule out has
// its window measured again.
uint32_t FirstExactness(int distance_bits, WidthRange range) {
  const uint32_t usual = std::clamp<uint32_t>(uint32_t{1} << std::min(distance_bits, 24),
                                              (1u << 12) + 1, (1u << 16) + 1);
  const uint32_t widest_field = Widths{0, range.MaxLengthBits}.LengthCap();
  const uint32_t narrowest_field = Widths{0, range.MinLengthBits}.LengthCap();
  return std::max(std::min(usual, widest_field), narrowest_field);
}

// The widest length field worth parsing in `range` at a window that `bound`
// describes: one whose cap reaches the window's longest match, as wider
// fields only make every match dearer, but never outside the range.
int TopLengthBits(const WidthRange& range, const ParseCostBound& bound) {
  return std::min(range.MaxLengthBits,
                  std::max(range.MinLengthBits, bound.LengthBitsReachingAll()));
}

class Search {
 public:
  Search(std::span<const uint8_t> data, WidthRange range, unsigned threads, WorkMeter* meter)
      : data_(data),
        range_(range),
        threads_(ThreadsFor(threads)),
        meter_(meter),
        finder_(data, threads_, meter) {}

  EncodedStream Run() && {
    const int widest = finder_.WidestBits();
    // Every window from `widest` on sees the same matches, and a wider field
    // only adds bits: of those, only the narrowest allowed one can win.
    const int highest = std::min(range_.MaxDistanceBits, widest);
    const int lowest = std::min(range_.MinDistanceBits, widest);
    only_pair_ = highest == lowest && range_.MinLengthBits == range_.MaxLengthBits;
    // What the meter expects of each window not yet come to. The whole
    // data is sorted once, for the first window that needs it.
    std::vector<double> expected(static_cast<size_t>(highest) + 1, 0.0);
    bool sort_counted = false;
    for (int d = highest; d >= lowest; --d) {
      const double work = WindowWork(d, sort_counted);
      sort_counted = sort_counted || finder_.PlanFor(d, FirstExactness(d, range_)).How ==
                                         FinderPlan::Method::kWhole;
      expected[static_cast<size_t>(d)] = d == highest ? work : work * kSearchOdds;
      Expect(expected[static_cast<size_t>(d)]);
    }
    lowest_ = lowest;
    WindowDistances distances;
    for (int d = highest; d >= lowest; --d) {
      Drop(std::exchange(expected[static_cast<size_t>(d)], 0.0));
      const int pair_bits = d == widest ? std::max(range_.MinDistanceBits, widest) : d;
      // Every match of a narrower window is one of every wider window too,
      // so the bound of a wider one, with this window's match bits, still
      // bounds this one (if more loosely): perhaps no pair here can win at
      // all, and the window is never built.
      if (wider_bound_ && !AnyMayWin(*wider_bound_, pair_bits)) continue;
      Expect(WindowWork(d, finder_.HoldsSorted()));
      VisitWindow(d, pair_bits, distances);
      // The narrower windows that the bounds rule out already are expected
      // no more. Bounds only tighten and the best only improves, so they
      // stay ruled out.
      if (!wider_bound_) continue;
      for (int narrower = d - 1; narrower >= lowest; --narrower) {
        if (!AnyMayWin(*wider_bound_, narrower)) {
          Drop(std::exchange(expected[static_cast<size_t>(narrower)], 0.0));
        }
      }
    }
    EncodedStream result;
    result.Chosen = best_;
    result.Bits = best_bits_;
    result.Bytes = std::move(stream_);
    result.PairsParsed = pairs_parsed_;
    return result;
  }

 private:
  // A window's work, with the whole data sorted already or not.
  double WindowWork(int d, bool sorted) const {
    const double n = static_cast<double>(data_.size());
    return finder_.ExpectedWork(d, FirstExactness(d, range_), sorted) +
           n * (kMeasureWork + (only_pair_ ? 0 : kBoundWork + 2 * kPassWork));
  }
  void Expect(double units) { meter_.Expect(units); }
  void Drop(double units) { meter_.Drop(units); }
  void Advance(EncodePhase phase, double units) { meter_.Advance(phase, units); }

  uint64_t Room() const { return ParseRoom(data_.size(), stream_.size(), finder_.HoldsSorted()); }
  // Makes `bytes` of room, by freeing the whole data's sorted suffixes if
  // need be (a later wide window sorts again).
  void MakeRoom(uint64_t bytes) {
    if (bytes > Room() && finder_.HoldsSorted()) finder_.ReleaseSorted();
  }
  // The whole data's sorted suffixes serve only the wide windows.
  void ReleaseSortedAfter(int d) {
    if (d == lowest_ ||
        finder_.PlanFor(d - 1, FirstExactness(d - 1, range_)).How != FinderPlan::Method::kWhole) {
      finder_.ReleaseSorted();
    }
  }

  // The lengths of window d, exact up to at least `exact_up_to`.
  MatchLengths Measure(int d, uint32_t exact_up_to, WindowDistances& distances) {
    finder_.Find(d, exact_up_to, distances);
    MatchLengths lengths = MeasureLengths(data_, distances.Distance, distances.ExactUpTo, threads_);
    Advance(EncodePhase::kMatching, static_cast<double>(data_.size()) * kMeasureWork);
    return lengths;
  }

  void VisitWindow(int d, int pair_bits, WindowDistances& distances) {
    const double n = static_cast<double>(data_.size());
    from_this_window_ = false;
    window_best_bits_ = std::numeric_limits<uint64_t>::max();
    MatchLengths lengths = Measure(d, FirstExactness(d, range_), distances);
    if (only_pair_) {
      ReleaseSortedAfter(d);
      const Widths pair{pair_bits, range_.MinLengthBits};
      ++pairs_parsed_;
      Claim(pair, 0, true);
      WriteStream(lengths, distances, true);
      return;
    }
    // While the bound is worked out, the length widths that the wider bound
    // finds most promising are parsed in one pass: most often they are
    // needed anyway. The wider window's reach caps them, as this one's can
    // only be smaller.
    std::vector<int> likely = LikelyLengthBits(pair_bits, lengths.ExactUpTo());
    std::vector<Widths> likely_pairs;
    likely_pairs.reserve(likely.size());
    for (int l : likely) likely_pairs.push_back({pair_bits, l});
    std::vector<uint64_t> likely_bits(likely.size());
    std::optional<ParseCostBound> bound;
    RunTasks(std::min(threads_, 2u), 2, [&](size_t job) {
      if (job == 0) {
        bound.emplace(lengths, std::max(1u, threads_ / 2));
      } else {
        ParseInPasses(lengths, likely_pairs, likely_bits, std::max(1u, threads_ - threads_ / 2));
      }
    });
    const size_t passes = (likely.size() + kParseLanes - 1) / kParseLanes;
    Advance(EncodePhase::kParsing, n * (kBoundWork + static_cast<double>(passes) * kPassWork));
    pairs_parsed_ += static_cast<uint32_t>(likely.size());
    for (size_t k = 0; k < likely.size(); ++k) Claim({pair_bits, likely[k]}, likely_bits[k]);
    std::vector<Candidate> candidates = Candidates(*bound, pair_bits, likely);
    // A pair whose lengths reach beyond what is measured and that may still
    // win has the window measured again, exactly enough for it.
    uint32_t needed = 0;
    for (const Candidate& c : candidates) {
      if (c.Pair.LengthCap() > lengths.ExactUpTo() && MayWin(c)) {
        needed = std::max(needed, c.Pair.LengthCap());
      }
    }
    if (needed != 0) {
      Expect(finder_.ExpectedWork(d, needed) + n * (kMeasureWork + kBoundWork));
      lengths = Measure(d, needed, distances);
      bound.emplace(lengths, threads_);
      Advance(EncodePhase::kParsing, n * kBoundWork);
      candidates = Candidates(*bound, pair_bits, likely);
    }
    ReleaseSortedAfter(d);
    ParseCandidates(lengths, candidates);
    BoundNarrowerWindows(lengths, pair_bits, *bound);
    if (from_this_window_) WriteStream(lengths, distances, false);
    wider_bound_ = std::move(bound);
  }

  // The costs of `pairs`, kParseLanes to a pass. A pass keeps a ring as
  // long as its widest length field reaches, so pairs of like length fields
  // go together: the short ones then stay in the nearest cache.
  static void ParseInPasses(const MatchLengths& lengths, std::span<const Widths> pairs,
                            std::span<uint64_t> bits, unsigned threads) {
    std::vector<size_t> order(pairs.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return pairs[a].LengthBits < pairs[b].LengthBits; });
    for (size_t first = 0; first < order.size(); first += kParseLanes) {
      const size_t count = std::min(kParseLanes, order.size() - first);
      std::vector<Widths> pass(count);
      std::vector<uint64_t> pass_bits(count);
      for (size_t k = 0; k < count; ++k) pass[k] = pairs[order[first + k]];
      OptimalParseCosts(lengths, pass, pass_bits, threads);
      for (size_t k = 0; k < count; ++k) bits[order[first + k]] = pass_bits[k];
    }
  }

  // The best bound known for a pair: its window's (or a wider one's)
  // covering lengths, or a parse of a wider window's lengths at its widths.
  uint64_t BoundOf(const ParseCostBound& bound, Widths pair) const {
    return std::max(bound.Bound(pair), parsed_bound_[static_cast<size_t>(pair.DistanceBits)]
                                                    [static_cast<size_t>(pair.LengthBits)]);
  }

  // Every match of a narrower window is one of this window too, as long or
  // longer, and costs the same at the narrower window's widths: so the
  // cheapest parse of this window's lengths at those widths bounds the
  // narrower window's from below, far more closely than covering lengths.
  // Worth its passes only when this window is clearly worse than the best:
  // each window further down gains about as much again. The windows are
  // taken one after the other until one is not ruled out; the next visit's
  // own lengths bound the rest better.
  void BoundNarrowerWindows(const MatchLengths& lengths, int pair_bits,
                            const ParseCostBound& bound) {
    if (!have_best_ || window_best_bits_ <= best_bits_) return;
    const double loss =
        static_cast<double>(window_best_bits_ - best_bits_) / static_cast<double>(best_bits_);
    if (loss < kLeastLoss) return;
    const double n = static_cast<double>(data_.size());
    // Wider length fields reach no further in a narrower window either.
    const int top = TopLengthBits(range_, bound);
    for (int dn = pair_bits - 1; dn >= lowest_; --dn) {
      std::vector<Candidate> open;
      for (int l = range_.MinLengthBits; l <= top; ++l) {
        const Widths pair{dn, l};
        const Candidate c{pair, BoundOf(bound, pair)};
        if (!MayWin(c)) continue;
        // A pair that a pass cannot take keeps the window open.
        if (!ParsesTogether(pair) || pair.LengthCap() > lengths.ExactUpTo()) return;
        open.push_back(c);
      }
      if (open.size() > 2 * kParseLanes) return;
      std::vector<Widths> pairs;
      pairs.reserve(open.size());
      for (const Candidate& c : open) pairs.push_back(c.Pair);
      const size_t passes = (pairs.size() + kParseLanes - 1) / kParseLanes;
      const double work = static_cast<double>(passes) * n * kPassWork;
      Expect(work);
      std::vector<uint64_t> bits(pairs.size());
      ParseInPasses(lengths, pairs, bits, threads_);
      Advance(EncodePhase::kParsing, work);
      for (size_t k = 0; k < pairs.size(); ++k) {
        uint64_t& known = parsed_bound_[static_cast<size_t>(pairs[k].DistanceBits)]
                                       [static_cast<size_t>(pairs[k].LengthBits)];
        known = std::max(known, bits[k]);
      }
      if (AnyMayWin(bound, dn)) return;
    }
  }

  // The length widths that won the wider window and those that the wider
  // bound finds most promising, for the first parse passes.
  std::vector<int> LikelyLengthBits(int pair_bits, uint32_t exact_up_to) const {
    const int guess = std::clamp(guess_length_bits_, range_.MinLengthBits, range_.MaxLengthBits);
    const int likely_top =
        wider_bound_ ? TopLengthBits(range_, *wider_bound_) : range_.MaxLengthBits;
    std::vector<Candidate> promising;
    for (int l = range_.MinLengthBits; l <= likely_top; ++l) {
      const Widths pair{pair_bits, l};
      if (!ParsesTogether(pair) || pair.LengthCap() > exact_up_to) continue;
      // Without a wider bound, the nearest to the guess first.
      const uint64_t rank =
          wider_bound_ ? BoundOf(*wider_bound_, pair) : static_cast<uint64_t>(std::abs(l - guess));
      if (wider_bound_ && have_best_ && !Beats(rank, pair, best_bits_, best_)) continue;
      promising.push_back({pair, l == guess ? 0 : rank + 1});
    }
    std::stable_sort(promising.begin(), promising.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Bound < b.Bound; });
    // As many passes as threads are free besides the bound's, at most two.
    const size_t most = kParseLanes * std::clamp<size_t>(threads_ - 1, 1, 2);
    std::vector<int> likely;
    for (size_t k = 0; k < promising.size() && k < most; ++k) {
      likely.push_back(promising[k].Pair.LengthBits);
    }
    return likely;
  }

  // The pairs of this window not parsed yet, by their bound.
  std::vector<Candidate> Candidates(const ParseCostBound& bound, int pair_bits,
                                    const std::vector<int>& parsed) const {
    const int top = TopLengthBits(range_, bound);
    std::vector<Candidate> candidates;
    for (int l = range_.MinLengthBits; l <= top; ++l) {
      const Widths pair{pair_bits, l};
      if (std::find(parsed.begin(), parsed.end(), l) == parsed.end()) {
        candidates.push_back({pair, BoundOf(bound, pair)});
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Bound < b.Bound; });
    return candidates;
  }

  bool MayWin(const Candidate& c) const {
    return !have_best_ || Beats(c.Bound, c.Pair, best_bits_, best_);
  }

  // The pairs that the bound cannot rule out, in rounds: those that fit go
  // eight to a parse pass, the others one each, and a round runs as many
  // of these jobs side by side as there are threads. A new best rules out
  // more before the next round.
  void ParseCandidates(const MatchLengths& lengths, const std::vector<Candidate>& candidates) {
    const double n = static_cast<double>(data_.size());
    std::vector<bool> done(candidates.size(), false);
    while (true) {
      std::vector<std::vector<size_t>> jobs;
      std::vector<size_t> lanes;
      // A pair parsed alone may need a table of a cost per position: such
      // ones share a round only as far as the memory allows.
      uint64_t tables = 0;
      for (size_t k = 0; k < candidates.size() && jobs.size() < threads_; ++k) {
        if (done[k] || !MayWin(candidates[k])) continue;
        if (ParsesTogether(candidates[k].Pair)) {
          done[k] = true;
          lanes.push_back(k);
          if (lanes.size() == kParseLanes) jobs.push_back(std::exchange(lanes, {}));
          continue;
        }
        const uint64_t bytes = ParseTableBytes(candidates[k].Pair, data_.size());
        if (tables == 0) {
          MakeRoom(bytes);
        } else if (tables + bytes > Room()) {
          continue;
        }
        tables += bytes;
        done[k] = true;
        jobs.push_back({k});
      }
      if (!lanes.empty()) jobs.push_back(std::move(lanes));
      if (jobs.empty()) break;
      std::vector<std::vector<uint64_t>> bits(jobs.size());
      Expect(static_cast<double>(jobs.size()) * n * kPassWork);
      RunTasks(threads_, jobs.size(), [&](size_t j) {
        const std::vector<size_t>& job = jobs[j];
        bits[j].resize(job.size());
        if (job.size() == 1 && !ParsesTogether(candidates[job[0]].Pair)) {
          bits[j][0] = OptimalParseCost(lengths, candidates[job[0]].Pair);
        } else {
          std::vector<Widths> pairs(job.size());
          for (size_t k = 0; k < job.size(); ++k) pairs[k] = candidates[job[k]].Pair;
          OptimalParseCosts(lengths, pairs, bits[j],
                            std::max<unsigned>(1, threads_ / static_cast<unsigned>(jobs.size())));
        }
        Advance(EncodePhase::kParsing, n * kPassWork);
      });
      for (size_t j = 0; j < jobs.size(); ++j) {
        pairs_parsed_ += static_cast<uint32_t>(jobs[j].size());
        for (size_t k = 0; k < jobs[j].size(); ++k) Claim(candidates[jobs[j][k]].Pair, bits[j][k]);
      }
    }
  }

  bool AnyMayWin(const ParseCostBound& bound, int distance_bits) const {
    if (!have_best_) return true;
    const int top = TopLengthBits(range_, bound);
    for (int l = range_.MinLengthBits; l <= top; ++l) {
      const Widths pair{distance_bits, l};
      if (Beats(BoundOf(bound, pair), pair, best_bits_, best_)) return true;
    }
    return false;
  }

  // Takes the pair if it beats the best so far (or always, `force`).
  void Claim(Widths pair, uint64_t bits, bool force = false) {
    window_best_bits_ = std::min(window_best_bits_, bits);
    if (!force && have_best_ && !Beats(bits, pair, best_bits_, best_)) return;
    best_ = pair;
    best_bits_ = bits;
    have_best_ = true;
    guess_length_bits_ = pair.LengthBits;
    from_this_window_ = true;
  }

  // Writes the stream of the best pair, which comes from this window, while
  // its matches are at hand; `first` when its bits are not known yet.
  void WriteStream(const MatchLengths& lengths, const WindowDistances& distances, bool first) {
    const double n = static_cast<double>(data_.size());
    Expect(n * kStreamWork);
    const Widths pair = best_;
    MakeRoom(data_.size() / 8 + ParseTableBytes(pair, data_.size()));
    const OptimalParse parse(lengths, pair, threads_);
    if (first) {
      best_bits_ = parse.Bits();
    } else if (parse.Bits() != best_bits_) {
      throw Exception("internal error: two parses of one pair disagree");
    }
    TokenWriter writer(pair, best_bits_);
    parse.Walk(distances.Distance,
               [&](uint32_t at, const Token& token) { writer.Write(token, data_[at]); });
    stream_ = std::move(writer).Finish();
    Advance(EncodePhase::kParsing, n * kStreamWork);
  }

  std::span<const uint8_t> data_;
  WidthRange range_;
  unsigned threads_;
  SearchMeter meter_;
  MatchFinder finder_;
  bool only_pair_ = false;
  int lowest_ = 0;
  bool have_best_ = false;
  bool from_this_window_ = false;
  uint64_t window_best_bits_ = 0;              // the least bits parsed in this window
  int guess_length_bits_ = 6;                  // a usual winner for text and code
  std::optional<ParseCostBound> wider_bound_;  // of the last window that had one
  // Lower bounds by pair from parses of wider windows' lengths (0: none).
  std::array<std::array<uint64_t, 25>, 25> parsed_bound_{};
  Widths best_;
  uint64_t best_bits_ = std::numeric_limits<uint64_t>::max();
  std::vector<uint8_t> stream_;
  uint32_t pairs_parsed_ = 0;
};

}  // namespace

EncodedStream EncodeWithBestWidths(std::span<const uint8_t> data, WidthRange range,
                                   unsigned threads, WorkMeter* meter) {
  return Search(data, range, threads, meter).Run();
}

}  // namespace vortanix

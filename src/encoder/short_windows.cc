#include "encoder/short_windows.h"

#include <algorithm>
#include <array>

#include "encoder/common_bytes.h"
#include "encoder/parallel.h"

namespace vortanix {

namespace {

constexpr uint32_t kMaxWindow = 1u << kLongestDirectWindowBits;

// Positions [begin, end) from the end down; run[window - D] holds the match
// at distance D from the position after the current one (0 where there is
// none), so that run[k] pairs with the byte k places into the window.
void Sweep(const uint8_t* t, uint32_t begin, uint32_t end, uint32_t window,
           std::array<uint32_t, kMaxWindow>& run, Uint24Array& distance) {
  uint32_t i = end;
  // Where the whole window lies in the data, one plain loop over it that
  // the compiler turns into vector operations, then a search for the
  // nearest of the longest.
  for (; i > std::max(begin, window); --i) {
    const uint32_t at = i - 1;
    const uint8_t here = t[at];
    const uint8_t* __restrict back = t + at - window;
    uint32_t* __restrict runs = run.data();
    uint32_t longest = 0;
    for (uint32_t k = 0; k < window; ++k) {
      const uint32_t same = back[k] == here;
      const uint32_t next = (runs[k] + 1) & (0u - same);
      runs[k] = next;
      longest = std::max(longest, next);
    }
    uint32_t nearest = 0;
    if (longest >= 2) {
      uint32_t k = window;
      while (run[--k] != longest) {
      }
      nearest = window - k;
    }
    distance.Set(at, nearest);
  }
  for (; i-- > begin;) {
    const uint32_t reach = std::min(window, i);  // distances that exist here
    uint32_t best = 0, best_distance = 0;
    for (uint32_t d = 1; d <= reach; ++d) {
      uint32_t& slot = run[window - d];
      const uint32_t here = t[i] == t[i - d] ? slot + 1 : 0;
      slot = here;
      const bool longer = here > best;
      best = longer ? here : best;
      best_distance = longer ? d : best_distance;
    }
    for (uint32_t d = reach + 1; d <= window; ++d) run[window - d] = 0;
    distance.Set(i, best >= 2 ? best_distance : 0);
  }
}

// The match at distance d from `at`, to the end of the data.
uint32_t MatchAt(const uint8_t* t, uint32_t n, uint32_t at, uint32_t d) {
  return CommonBytes(t + at, t + at - d, 0, n - at);
}

}  // namespace

void FindShortWindowDistances(std::span<const uint8_t> data, int distance_bits,
                              Uint24Array& distance, unsigned threads) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  const uint32_t window = 1u << distance_bits;
  const uint8_t* t = data.data();
  const size_t pieces = std::clamp<size_t>(n >> 16, 1, std::max(1u, threads));
  RunTasks(threads, pieces, [&](size_t piece) {
    const uint32_t begin = static_cast<uint32_t>(uint64_t{n} * piece / pieces);
    const uint32_t end = static_cast<uint32_t>(uint64_t{n} * (piece + 1) / pieces);
    std::array<uint32_t, kMaxWindow> at_end{};
    for (uint32_t d = 1; end < n && d <= std::min(window, end); ++d)
      at_end[window - d] = MatchAt(t, n, end, d);
    Sweep(t, begin, end, window, at_end, distance);
  });
}

}  // namespace vortanix

#include "encoder/short_windows.h"

#include <algorithm>
#include <array>
#include <thread>

namespace vortanix {

namespace {

constexpr uint32_t kMaxWindow = 1u << kShortWindowBits;

// Positions [begin, end) from the end down; run[D - 1] holds the match at
// distance D from `end` (0 where there is none).
void Sweep(const uint8_t* t, uint32_t begin, uint32_t end, uint32_t window,
           std::array<uint32_t, kMaxWindow> run, uint32_t* length, uint32_t* distance) {
  for (uint32_t i = end; i-- > begin;) {
    const uint32_t reach = std::min(window, i);  // distances that exist here
    uint32_t best = 0, best_distance = 0;
    for (uint32_t d = 1; d <= reach; ++d) {
      const uint32_t here = t[i] == t[i - d] ? run[d - 1] + 1 : 0;
      run[d - 1] = here;
      const bool longer = here > best;
      best = longer ? here : best;
      best_distance = longer ? d : best_distance;
    }
    for (uint32_t d = reach + 1; d <= window; ++d) run[d - 1] = 0;
    length[i] = best >= 2 ? best : 0;
    distance[i] = best_distance;
  }
}

}  // namespace

void FindShortWindowMatches(std::span<const uint8_t> data, int distance_bits,
                            std::span<uint32_t> length, std::span<uint32_t> distance) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  const uint32_t window = 1u << distance_bits;
  const uint8_t* t = data.data();
  if (n < (1u << 16)) {
    Sweep(t, 0, n, window, {}, length.data(), distance.data());
    return;
  }
  // Two halves side by side; the lower one starts from the matches at the
  // split point, measured directly.
  const uint32_t split = n / 2;
  std::array<uint32_t, kMaxWindow> at_split{};
  for (uint32_t d = 1; d <= window; ++d) {
    uint32_t k = 0;
    while (split + k < n && t[split + k] == t[split - d + k]) ++k;
    at_split[d - 1] = k;
  }
  std::thread upper([&] { Sweep(t, split, n, window, {}, length.data(), distance.data()); });
  Sweep(t, 0, split, window, at_split, length.data(), distance.data());
  upper.join();
}
}  // namespace vortanix

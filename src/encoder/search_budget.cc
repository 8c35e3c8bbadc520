/*
 * Returns the memory budget left after what the search already holds, or zero when nothing is
 * left.
 */
#include "encoder/search_budget.h"

#include <algorithm>

namespace vortanix {

uint64_t ParseRoom(uint64_t data_bytes, uint64_t stream_bytes, bool holds_sorted) {
  const uint64_t n = data_bytes;
  // The floor governs small inputs: at 1 MiB of data, 11.5 MiB is below 64 MiB.
  const uint64_t budget = std::max<uint64_t>(n * 23 / 2, uint64_t{64} << 20);
  const uint64_t used = n + 3 * n + n / 4 + stream_bytes + (holds_sorted ? 6 * n : 0);
  return budget > used ? budget - used : 0;
}

}  // namespace vortanix

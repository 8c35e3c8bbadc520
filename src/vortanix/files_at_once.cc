/*
 * Chooses how many files of a batch run together: -T as given, or else one per core and no more
 * than there are files, then cut down to as many of the largest peaks as fit together in half the
 * memory.
 */
#include "vortanix/files_at_once.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace vortanix {

unsigned FilesAtOnce(const BatchPlan& plan) {
  if (plan.Requested != 0) return plan.Requested;
  const size_t files = std::max<size_t>(1, plan.Files);
  unsigned at_once = static_cast<unsigned>(std::min<size_t>(std::max(1u, plan.Cores), files));
  if (!plan.AvailableMemory || plan.PeakBytes.empty()) return at_once;
  std::vector<uint64_t> largest(plan.PeakBytes.begin(), plan.PeakBytes.end());
  std::sort(largest.begin(), largest.end(), std::greater<>());
  const uint64_t allowed = *plan.AvailableMemory / 2;
  // Example: 4 cores, peaks of 3, 2, 2 and 1 GiB, and 8 GiB available give allowed 4. Since 3+2
  // exceeds it, the result is 1.
  uint64_t together = largest[0];
  unsigned fit = 1;
  while (fit < at_once && together + largest[fit] <= allowed) together += largest[fit++];
  return fit;
}

}  // namespace vortanix

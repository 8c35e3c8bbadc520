// How many files a batch processes at once.
#ifndef VORTANIX_VORTANIX_FILES_AT_ONCE_H_
#define VORTANIX_VORTANIX_FILES_AT_ONCE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vortanix {

struct BatchPlan {
  unsigned Requested = 0;  // -T N; 0 for the default
  unsigned Cores = 1;
  size_t Files = 0;
  // What each file may take at its peak while it is under way, in bytes;
  // empty where memory sets no limit.
  std::span<const uint64_t> PeakBytes;
  std::optional<uint64_t> AvailableMemory;  // nullopt: unknown
};

// -T N is honoured as given. By default one file per core (and no more than
// there are files), but no more than the largest files need at their peak
// together within half the available memory, since any of them may be
// under way at once; always at least one.
unsigned FilesAtOnce(const BatchPlan& plan);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_FILES_AT_ONCE_H_

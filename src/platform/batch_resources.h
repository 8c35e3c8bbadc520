// What the system offers a batch of files: the memory it can still hand out
// and the sizes of the inputs, so that the batch runs no more files at once
// than the memory holds.
#ifndef VORTANIX_PLATFORM_BATCH_RESOURCES_H_
#define VORTANIX_PLATFORM_BATCH_RESOURCES_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace vortanix {

// The memory that new work can take without swapping, in bytes: the
// kernel's MemAvailable estimate. nullopt when the system does not say.
std::optional<uint64_t> AvailableMemory();

// The MemAvailable line of a /proc/meminfo text, in bytes; nullopt when it
// is missing or unreadable.
std::optional<uint64_t> MemAvailableOf(std::string_view meminfo);

// The size of the regular file at `path` (links followed); nullopt for
// anything else, or when it cannot be looked at.
std::optional<uint64_t> RegularFileSize(std::string_view path);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_BATCH_RESOURCES_H_

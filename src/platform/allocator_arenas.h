// How the C library's allocator takes address space for the threads of a
// process.
//
// glibc gives each thread that allocates an arena of its own, each reserving
// up to 64 MiB of address space (on 64-bit systems, up to eight arenas per
// core): a compression on eight threads reserved more than four times the
// memory it used, and failed under a limit of address space (ulimit -v) that
// its real needs met. Two arenas keep the reservation within about twice the
// resident figure; the encoder's large tables come from their own mappings,
// so the threads hardly meet in the allocator.
#ifndef VORTANIX_PLATFORM_ALLOCATOR_ARENAS_H_
#define VORTANIX_PLATFORM_ALLOCATOR_ARENAS_H_

namespace vortanix {

inline constexpr int kAllocatorArenas = 2;

// At the start of the process, before any thread: at most kAllocatorArenas
// arenas. Where the allocator has no such setting, nothing changes.
void LimitAllocatorArenas();

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_ALLOCATOR_ARENAS_H_

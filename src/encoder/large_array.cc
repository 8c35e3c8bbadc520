#include "encoder/large_array.h"

#include <sys/mman.h>

#include <cstdlib>

#include "common/errors.h"

namespace vortanix {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kPage = 4096;
// Below this, large pages would mostly waste memory, and the heap serves.
constexpr size_t kSmallBlock = size_t{1} << 20;

size_t Mapped(size_t bytes) {
  return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

}  // namespace

void* AllocateLarge(size_t bytes) {
  if (bytes < kSmallBlock) {
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) throw EOutOfMemory();
    return memory;
  }
  // A mapping of its own, so that freeing it (or a part of it) gives the
  // memory back to the system at once instead of to the heap.
  const size_t mapped = Mapped(bytes);
  if (mapped < bytes) throw EOutOfMemory();
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw EOutOfMemory();
#ifdef MADV_HUGEPAGE
  madvise(memory, mapped, MADV_HUGEPAGE);  // a hint; failure only costs speed
#endif
  return memory;
}

void ReleaseLarge(void* memory, size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < kSmallBlock) {
    std::free(memory);
    return;
  }
  munmap(memory, Mapped(bytes));
}

void ReleaseLargeRange(void* memory, size_t from, size_t to, size_t bytes) noexcept {
  if (memory == nullptr || bytes < kSmallBlock) return;
  const size_t first = (from + kPage - 1) & ~(kPage - 1);
  const size_t end = to & ~(kPage - 1);
  if (end <= first) return;
  madvise(static_cast<char*>(memory) + first, end - first, MADV_DONTNEED);
}

void TouchLarge(void* memory, size_t bytes) noexcept {
  volatile char* bytes_of = static_cast<char*>(memory);
  for (size_t at = 0; at < bytes; at += kPage) bytes_of[at] = 0;
}

}  // namespace vortanix

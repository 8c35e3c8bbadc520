#include "encoder/large_array.h"

#include <sys/mman.h>

#include <cstdlib>

#include "common/errors.h"

namespace vortanix {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this, large pages would mostly waste memory.
constexpr size_t kSmallBlock = size_t{8} << 20;

}  // namespace

void* AllocateLarge(size_t bytes) {
  if (bytes < kSmallBlock) {
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) throw EOutOfMemory();
    return memory;
  }
  // Whole large pages, so that the kernel can back the block with them.
  const size_t rounded = bytes == 0 ? kLargePage : (bytes + kLargePage - 1) & ~(kLargePage - 1);
  if (rounded < bytes) throw EOutOfMemory();
  void* memory = std::aligned_alloc(kLargePage, rounded);
  if (memory == nullptr) throw EOutOfMemory();
#ifdef MADV_HUGEPAGE
  madvise(memory, rounded, MADV_HUGEPAGE);  // a hint; failure only costs speed
#endif
  return memory;
}

void ReleaseLarge(void* memory) noexcept {
  std::free(memory);
}

void TouchLarge(void* memory, size_t bytes) noexcept {
  volatile char* bytes_of = static_cast<char*>(memory);
  for (size_t at = 0; at < bytes; at += 4096) bytes_of[at] = 0;
}

}  // namespace vortanix

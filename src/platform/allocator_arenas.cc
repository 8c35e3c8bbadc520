#include "platform/allocator_arenas.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace vortanix {

void LimitAllocatorArenas() {
#if defined(M_ARENA_MAX)
  // A refused setting leaves the allocator as it was: only address space is
  // at stake, never correctness.
  static_cast<void>(mallopt(M_ARENA_MAX, kAllocatorArenas));
#endif
}

}  // namespace vortanix

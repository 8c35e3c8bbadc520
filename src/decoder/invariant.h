// VORTANIX_INVARIANT(condition): an invariant of the fast path, checked in
// the builds that define VORTANIX_INVARIANTS (the sanitizer, fuzzing and
// thread-sanitizer presets) and compiled out elsewhere. Those builds define
// NDEBUG as release builds do, so the standard assert would be gone there too.
#ifndef VORTANIX_DECODER_INVARIANT_H_
#define VORTANIX_DECODER_INVARIANT_H_

#if defined(VORTANIX_INVARIANTS)
#include <cstdio>
#include <cstdlib>
#define VORTANIX_INVARIANT(condition)                                                        \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
#else
#define VORTANIX_INVARIANT(condition) static_cast<void>(0)
#endif

#endif  // VORTANIX_DECODER_INVARIANT_H_

// How a fuzz target reports a broken promise: one line naming what failed,
// then abort(), which libFuzzer turns into a saved crash input.
#ifndef VORTANIX_FUZZ_FUZZ_CHECK_H_
#define VORTANIX_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                                \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                          \
      std::fprintf(stderr, "\n");                                                                 \
      std::abort();                                                                               \
    }                                                                                             \
  } while (false)

#endif  // VORTANIX_FUZZ_FUZZ_CHECK_H_

// The cores a test may use, narrowed for a while, and the threads the test
// process runs, so that a test can check how many threads work starts on
// fewer cores than the machine has.
#ifndef VORTANIX_TESTS_SUPPORT_AFFINITY_H_
#define VORTANIX_TESTS_SUPPORT_AFFINITY_H_

#include <sched.h>

#include <cstddef>
#include <filesystem>

namespace vortanix::testing {

// Restricts the calling thread (and the threads it starts from now on) to
// the first `cores` cores of its mask, and puts the mask back on
// destruction. Ok() is false when the mask has fewer cores or the system
// refuses.
class NarrowedAffinity {
 public:
  explicit NarrowedAffinity(int cores) {
    CPU_ZERO(&saved_);
    if (sched_getaffinity(0, sizeof(saved_), &saved_) != 0 || CPU_COUNT(&saved_) < cores) return;
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    int taken = 0;
    for (size_t cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &narrow);
        ++taken;
      }
    }
    ok_ = sched_setaffinity(0, sizeof(narrow), &narrow) == 0;
  }
  ~NarrowedAffinity() {
    if (ok_) sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  NarrowedAffinity(const NarrowedAffinity&) = delete;
  NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;

  bool Ok() const { return ok_; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

// The threads of this process now, from /proc/self/task.
inline size_t ThreadsNow() {
  size_t threads = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_SUPPORT_AFFINITY_H_

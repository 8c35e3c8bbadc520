#include "encoder/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "encoder/encoder.h"
#include "reference.h"
#include "support/affinity.h"

namespace vortanix {
namespace {

// The most threads the process ran at any of the moments sampled.
class PeakThreads {
 public:
  void Sample() {
    const size_t now = testing::ThreadsNow();
    std::lock_guard lock(mutex_);
    peak_ = std::max(peak_, now);
  }
  size_t Peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  std::mutex mutex_;
  size_t peak_ = 0;
};

// ThreadSanitizer starts a thread of its own beside the first one the
// process makes, which the count of the process's threads then includes.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr size_t kSanitizerThreads = 1;
#else
constexpr size_t kSanitizerThreads = 0;
#endif
#else
constexpr size_t kSanitizerThreads = 0;
#endif

// First in this file: it needs a process whose pool has no workers yet (ctest
// runs each test in a process of its own).
TEST(ParallelTest, OnTwoCoresTheEncoderRunsTwoThreads) {
  testing::NarrowedAffinity narrowed(2);
  if (!narrowed.Ok()) GTEST_SKIP() << "fewer than 2 cores";
  if (testing::ThreadsNow() != 1) GTEST_SKIP() << "workers left by earlier tests; run it alone";
  EXPECT_EQ(ThreadsFor(0), 2u);
  EXPECT_EQ(ThreadsFor(5), 5u);

  PeakThreads peak;
  // More threads asked for than there are cores: the cores bound them.
  RunTasks(8, 64, [&](size_t) {
    peak.Sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_LE(peak.Peak(), 2u + kSanitizerThreads);

  EncodeOptions options;
  options.Progress = [&](const EncodeProgress&) { peak.Sample(); };
  const std::vector<uint8_t> data = testing::RandomBytes(size_t{1} << 18, 16, 7);
  EXPECT_FALSE(EncodeFile(data, options).File.empty());
  peak.Sample();
  EXPECT_LE(peak.Peak(), 2u + kSanitizerThreads);
  EXPECT_GE(peak.Peak(), 1u);
}

TEST(ParallelTest, RunsEveryTaskOnce) {
  for (const unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
    for (const size_t tasks : {size_t{0}, size_t{1}, size_t{5}, size_t{300}}) {
      std::vector<std::atomic<int>> runs(tasks);
      RunTasks(threads, tasks, [&](size_t k) { runs[k].fetch_add(1); });
      for (size_t k = 0; k < tasks; ++k) {
        EXPECT_EQ(runs[k].load(), 1) << threads << " threads, task " << k << " of " << tasks;
      }
    }
  }
}

// Tasks that run tasks of their own (as the width search's two parses do)
// finish even when every worker is busy with the outer ones.
TEST(ParallelTest, TasksWithinTasksFinish) {
  std::atomic<size_t> inner{0};
  RunTasks(4, 8, [&](size_t) { RunTasks(4, 50, [&](size_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 400u);
}

TEST(ParallelTest, RethrowsTheFirstFailureAndStartsNoMoreTasks) {
  for (const unsigned threads : {1u, 4u}) {
    std::atomic<size_t> started{0};
    EXPECT_THROW(RunTasks(threads, 10000,
                          [&](size_t k) {
                            started.fetch_add(1);
                            if (k == 3) throw std::runtime_error("task 3");
                          }),
                 std::runtime_error);
    EXPECT_LT(started.load(), 10000u) << threads << " threads";
  }
}

}  // namespace
}  // namespace vortanix

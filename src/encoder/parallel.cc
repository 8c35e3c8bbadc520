#include "encoder/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vortanix {

unsigned ThreadsFor(unsigned requested) {
  if (requested != 0) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

void RunTasks(unsigned threads, size_t tasks, const std::function<void(size_t task)>& task) {
  const size_t workers = std::min<size_t>(std::max(threads, 1u), tasks);
  if (workers <= 1) {
    for (size_t k = 0; k < tasks; ++k) task(k);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= tasks) return;
      try {
        task(k);
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  std::vector<std::thread> others;
  others.reserve(workers - 1);
  try {
    for (size_t t = 1; t < workers; ++t) others.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for only take longer.
  }
  work();
  for (std::thread& other : others) other.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vortanix

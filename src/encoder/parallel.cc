#include "encoder/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "common/usable_cores.h"
#include "common/worker_pool.h"

namespace vortanix {

unsigned ThreadsFor(unsigned requested) {
  return requested != 0 ? requested : UsableCores();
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
  WorkerPool::Job job;
  job.Work = [&] {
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
  // The pool's workers take what they get to; the rest is done here, so
  // fewer workers than asked for (the cores are busy or fewer) only take
  // longer.
  WorkerPool& pool = WorkerPool::Shared();
  pool.Start(job, static_cast<unsigned>(workers - 1));
  job.Work();
  pool.Finish(job);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vortanix

/*
 * Runs jobs on a set of threads that grows only, all under one mutex. Start queues a job and adds
 * threads until the idle ones cover every open job's Wanted. Each Loop thread takes the front job,
 * lowers its Wanted, removes it at zero and runs Work unlocked. Finish withdraws the job and waits
 * for its Active count to reach zero.
 */
#include "common/worker_pool.h"

#include <algorithm>

#include "common/usable_cores.h"

namespace vortanix {

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool;
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Start(Job& job, unsigned helpers) {
  if (helpers == 0) return;
  {
    std::lock_guard lock(mutex_);
    job.Wanted = helpers;
    jobs_.push_back(&job);
    unsigned wanted = 0;
    for (const Job* open : jobs_) wanted += open->Wanted;
    // No more threads than cores besides the callers': work on several
    // threads at once (the companion tool's batches) shares them.
    const size_t most = std::max(1u, UsableCores() - 1);
    while (idle_threads_ < wanted && threads_.size() < most) {
      try {
        threads_.emplace_back([this] { Loop(); });
      } catch (...) {
        break;  // fewer workers
      }
      ++idle_threads_;
    }
  }
  wake_.notify_all();
}

void WorkerPool::Finish(Job& job) {
  std::unique_lock lock(mutex_);
  job.Wanted = 0;
  jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), &job), jobs_.end());
  // Wanted is zeroed and the job removed before waiting, so no worker can pick it up after this.
  idle_.wait(lock, [&job] { return job.Active == 0; });
}

void WorkerPool::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
    if (shutdown_) return;
    Job* const job = jobs_.front();
    if (--job->Wanted == 0) jobs_.erase(jobs_.begin());
    ++job->Active;
    --idle_threads_;
    lock.unlock();
    job->Work();
    lock.lock();
    ++idle_threads_;
    if (--job->Active == 0) idle_.notify_all();
  }
}

}  // namespace vortanix

// Worker threads that the decoder's parses and the encoder's tasks share,
// created once per process as they are first needed and kept for later work,
// so that a decode or a compression step pays neither for starting threads
// nor for waiting on ones not yet running, and all of them together run no
// more threads than the process has cores.
//
// Promises: a job's function runs on at most the number of workers asked
// for, each call starting before Finish; Finish returns once every call that
// started has returned, and no call starts after it. Several jobs (decodes or
// compressions on different threads, a job started from within another's
// work) may be open at once: the caller of Start does whatever work no
// worker came for, so a job never waits for a free worker.
#ifndef VORTANIX_COMMON_WORKER_POOL_H_
#define VORTANIX_COMMON_WORKER_POOL_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vortanix {

class WorkerPool {
 public:
  struct Job {
    std::function<void()> Work;
    unsigned Wanted = 0;  // workers still to start it
    unsigned Active = 0;  // workers running it now
  };

  static WorkerPool& Shared();

  ~WorkerPool();

  // Offers `job` to `helpers` workers; starts threads as needed, up to one
  // fewer than the cores for all jobs together (fewer too when the system
  // refuses more: the caller does the work they would have).
  void Start(Job& job, unsigned helpers);
  void Finish(Job& job);

 private:
  WorkerPool() = default;
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<Job*> jobs_;  // open jobs that still want workers
  std::vector<std::thread> threads_;
  unsigned idle_threads_ = 0;
  bool shutdown_ = false;
};

}  // namespace vortanix

#endif  // VORTANIX_COMMON_WORKER_POOL_H_

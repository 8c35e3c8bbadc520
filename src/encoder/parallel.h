// The compressor's threads: a numbered set of tasks run on the calling thread
// and the shared worker pool's (common/worker_pool.h), each taking the next
// task as it becomes free. The pool, shared with the decoder, keeps one
// worker fewer than the cores the process may use.
#ifndef VORTANIX_ENCODER_PARALLEL_H_
#define VORTANIX_ENCODER_PARALLEL_H_

#include <cstddef>
#include <functional>

namespace vortanix {

// The number of threads that `requested` means: itself, or one per core the
// process may use (UsableCores) for 0.
unsigned ThreadsFor(unsigned requested);

// Calls task(k) for every k in [0, tasks), on the calling thread and up to
// threads - 1 of the pool's (fewer when the cores are fewer or busy), in increasing order of k as
// threads become free. The first exception thrown by a task stops the tasks not yet begun and is
// rethrown here once the running ones are done.
void RunTasks(unsigned threads, size_t tasks, const std::function<void(size_t task)>& task);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_PARALLEL_H_

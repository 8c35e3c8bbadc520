// Runs the per-file work of a batch on several threads while handing the
// results back in input order, so that messages and data written to standard
// output come out as if the files had been processed one after another.
#ifndef VORTANIX_VORTANIX_BATCH_H_
#define VORTANIX_VORTANIX_BATCH_H_

#include <cstddef>
#include <functional>

namespace vortanix {

// Calls work(i) for every i in [0, count) on up to `threads` threads (at
// least one) and emit(i) on the calling thread in increasing order of i, each
// after work(i) has returned. At most `threads` + `lookahead` items are
// between the start of their work and the end of their emit, which bounds the
// memory that finished but not yet emitted results hold.
//
// An exception thrown by work(i) or emit(i) stops the batch: no further work
// starts, running work is waited for, and the exception of the lowest index
// is rethrown here when its turn to be emitted comes.
void RunBatch(size_t count, unsigned threads, size_t lookahead,
              const std::function<void(size_t)>& work, const std::function<void(size_t)>& emit);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_BATCH_H_

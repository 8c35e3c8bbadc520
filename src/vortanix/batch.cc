#include "vortanix/batch.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vortanix {
namespace {

class OrderedQueue {
 public:
  // errors_ is a vector of exception_ptr, which the check takes for an
  // exception made and not thrown.
  OrderedQueue(size_t count, size_t window)
      // NOLINTNEXTLINE(bugprone-throw-keyword-missing)
      : window_(window), done_(count, false), errors_(count) {}

  // The next index to work on, or `count` when there is none (all taken, or
  // the batch stopped). Waits while the window ahead of the emitter is full.
  size_t Take() {
    std::unique_lock lock(mutex_);
    window_open_.wait(lock, [&] { return stopped_ || next_ < emitted_ + window_; });
    if (stopped_ || next_ >= done_.size()) return done_.size();
    return next_++;
  }

  void Finish(size_t index, std::exception_ptr error) {
    const bool failed = static_cast<bool>(error);
    {
      std::lock_guard lock(mutex_);
      done_[index] = true;
      errors_[index] = std::move(error);
      if (failed) stopped_ = true;
    }
    finished_.notify_all();
    if (failed) window_open_.notify_all();
  }

  // Waits for `index` and returns its exception, if any. Called in index
  // order by the emitter: every index below `index` finished without error,
  // so a stop cannot have left `index` untaken, and the window is open for it.
  std::exception_ptr AwaitFinished(size_t index) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_[index]; });
    return errors_[index];
  }

  void Emitted(size_t index) {
    {
      std::lock_guard lock(mutex_);
      emitted_ = index + 1;
    }
    window_open_.notify_all();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    window_open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable window_open_;
  std::condition_variable finished_;
  const size_t window_;
  size_t next_ = 0;
  size_t emitted_ = 0;
  bool stopped_ = false;
  std::vector<bool> done_;
  std::vector<std::exception_ptr> errors_;
};

}  // namespace

void RunBatch(size_t count, unsigned threads, size_t lookahead,
              const std::function<void(size_t)>& work, const std::function<void(size_t)>& emit) {
  const auto one_by_one = [&] {
    for (size_t i = 0; i < count; ++i) {
      work(i);
      emit(i);
    }
  };
  if (threads <= 1 || count <= 1) return one_by_one();
  const size_t worker_count = threads < count ? threads : count;
  OrderedQueue queue(count, worker_count + lookahead);
  std::vector<std::jthread> workers;
  std::exception_ptr failure;
  workers.reserve(worker_count);
  for (size_t w = 0; w < worker_count; ++w) {
    try {
      workers.emplace_back([&] {
        for (size_t i = queue.Take(); i < count; i = queue.Take()) {
          std::exception_ptr error;
          try {
            work(i);
          } catch (...) {
            error = std::current_exception();
          }
          queue.Finish(i, std::move(error));
        }
      });
    } catch (const std::system_error&) {
      // The system gives no more threads: the ones there are do the work.
      break;
    }
  }
  if (workers.empty()) return one_by_one();
  for (size_t i = 0; i < count && !failure; ++i) {
    failure = queue.AwaitFinished(i);
    if (failure) break;
    try {
      emit(i);
    } catch (...) {
      failure = std::current_exception();
      break;
    }
    queue.Emitted(i);
  }
  queue.Stop();
  workers.clear();  // joins
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vortanix

#include "platform/staged_output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "platform/descriptor_io.h"

namespace vortanix {

StagedOutput::StagedOutput(std::string path) : path_(std::move(path)) {
  unnamed_.Fd = OpenUnnamedFor(path_, unnamed_.Directory);
  if (unnamed_.Fd < 0) return;
  try {
    writer_ = std::thread([this] { WriteBehind(); });
  } catch (...) {
    // Without a thread there is nothing to overlap: Save writes it all.
    ::close(unnamed_.Fd);
    unnamed_.Fd = -1;
  }
}

StagedOutput::~StagedOutput() {
  StopWriter();
  if (unnamed_.Fd >= 0) ::close(unnamed_.Fd);
}

void StagedOutput::Prepare(const uint8_t* data, size_t capacity) {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    data_ = data;
    capacity_ = capacity;
  }
  wake_.notify_one();
}

void StagedOutput::Final(size_t size) {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (data_ == nullptr) return;
    final_ = size;
  }
  wake_.notify_one();
}

namespace {

// Faults in the pages of [data, data + size) without changing a byte: pages
// already there are left alone, so the decoder may write into them meanwhile.
void MapIn(const uint8_t* data, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  // From the first page boundary in the storage on: a partial first page is
  // left to the decoder.
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const size_t skip = (page - reinterpret_cast<uintptr_t>(data) % page) % page;
  if (size <= skip) return;
  // The bytes are left as they are; only the mapping is made.
  void* const start = const_cast<uint8_t*>(data + skip);
  (void)::madvise(start, size - skip, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

void StagedOutput::Save(const uint8_t* data, size_t size) {
  StopWriter();
  if (failed_ && unnamed_.Fd >= 0) {
    ::close(unnamed_.Fd);
    unnamed_.Fd = -1;
  }
  SaveFile(path_, data, size, ExistingOutput::kReplace, &unnamed_);
}

void StagedOutput::StopWriter() {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void StagedOutput::WriteBehind() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] {
      return stop_ || (data_ != nullptr && !mapped_) || final_ > unnamed_.Written;
    });
    // What is left when decoding ends is Save's to write.
    if (stop_) return;
    if (!mapped_) {
      mapped_ = true;
      const uint8_t* const data = data_;
      const size_t capacity = capacity_;
      lock.unlock();
      MapIn(data, capacity);
      lock.lock();
      continue;
    }
    const uint8_t* const from = data_ + unnamed_.Written;
    const size_t count = final_ - unnamed_.Written;
    lock.unlock();
    const bool stored = StoreAll(unnamed_.Fd, from, count) == 0;
    lock.lock();
    if (!stored) {
      // Save starts over and meets the failure itself, with its own message.
      failed_ = true;
      return;
    }
    unnamed_.Written += count;
  }
}

}  // namespace vortanix

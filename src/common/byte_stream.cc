#include "common/byte_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/errors.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vortanix {
namespace {

// Blocks of this size and more are placed on huge-page boundaries and marked
// for transparent huge pages: a 16 MiB output then takes 8 page faults
// instead of 4,096, which otherwise cost more than decoding into it.
constexpr size_t kHugePage = size_t{2} << 20;

// Under AddressSanitizer the rounding would leave unpoisoned slack behind the
// capacity and hide overflows into it; exact blocks keep every stray write
// visible.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRoundLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRoundLargeBlocks = false;
#else
constexpr bool kRoundLargeBlocks = true;
#endif
#else
constexpr bool kRoundLargeBlocks = true;
#endif

uint8_t* AllocateLarge(size_t bytes) {
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (block != nullptr) (void)::madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return static_cast<uint8_t*>(block);
}

int64_t RoundUpToStep(int64_t n) {
  return (n + ByteStream::kCapacityStep - 1) / ByteStream::kCapacityStep *
         ByteStream::kCapacityStep;
}

}  // namespace

ByteStream::~ByteStream() { std::free(data_); }

ByteStream::ByteStream(ByteStream&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      position_(std::exchange(other.position_, 0)) {}

ByteStream& ByteStream::operator=(ByteStream&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    position_ = std::exchange(other.position_, 0);
  }
  return *this;
}

// Doubling keeps appends amortised O(1); if the doubled block cannot be had,
// the exact need is tried before memory is declared exhausted, so a tight
// address-space limit still allows what fits.
void ByteStream::Grow(int64_t needed) {
  if (needed < 0 || needed > kMaxSize) throw EStreamError();
  if (static_cast<size_t>(needed) <= capacity_) return;
  const int64_t exact = RoundUpToStep(needed);
  int64_t wanted = RoundUpToStep(std::max<int64_t>(needed, 2 * static_cast<int64_t>(capacity_)));
  for (int64_t request : {wanted, exact}) {
    const size_t bytes = static_cast<size_t>(request);
    if (kRoundLargeBlocks && bytes >= kHugePage) {
      uint8_t* const block = AllocateLarge(bytes);
      if (block == nullptr) continue;
      if (size_ > 0) std::memcpy(block, data_, static_cast<size_t>(size_));
      std::free(data_);
      data_ = block;
      capacity_ = bytes;
      return;
    }
    void* grown = std::realloc(data_, bytes);
    if (grown != nullptr) {
      data_ = static_cast<uint8_t*>(grown);
      capacity_ = bytes;
      return;
    }
  }
  // Under a tight address-space limit the huge-page rounding may be what
  // does not fit.
  if (void* grown = std::realloc(data_, static_cast<size_t>(needed))) {
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = static_cast<size_t>(needed);
    return;
  }
  throw EOutOfMemory();
}

void ByteStream::SetSize(int64_t size) {
  Grow(size);
  size_ = static_cast<int32_t>(size);
}

void ByteStream::Reserve(int64_t capacity) { Grow(capacity); }

void ByteStream::Read(void* destination, int32_t count) {
  if (count <= 0) return;
  if (position_ < 0 || size_ - position_ < count) throw EReadError();
  std::memcpy(destination, data_ + position_, static_cast<size_t>(count));
  position_ += count;
}

void ByteStream::Write(const void* source, int32_t count) {
  if (count <= 0) return;
  if (position_ < 0) throw EWriteError();
  const int64_t end = static_cast<int64_t>(position_) + count;
  Grow(end);
  std::memcpy(data_ + position_, source, static_cast<size_t>(count));
  position_ = static_cast<int32_t>(end);
  if (end > size_) size_ = static_cast<int32_t>(end);
}

}  // namespace vortanix

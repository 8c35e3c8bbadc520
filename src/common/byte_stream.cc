#include "common/byte_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/errors.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vortanix {
namespace {

// Blocks of this size and more start on a huge-page boundary and are marked
// for transparent huge pages: a 16 MiB output then takes 8 page faults
// instead of 4,096, which otherwise cost more than decoding into it (on a
// virtual machine a small page's first touch can take tens of microseconds).
// The block comes from malloc with room to align inside it, so that a freed
// block is reused like any other large allocation.
constexpr size_t kHugePage = size_t{2} << 20;

// The bytes from the block's start that huge pages cover. A last, partly
// used huge page is taken when at least a quarter of it is used: it costs at
// most 1.5 MiB of resident memory more, where small pages would cost up to
// 384 faults.
size_t HugeSpan(size_t bytes) {
  const size_t whole = bytes / kHugePage * kHugePage;
  return bytes - whole >= kHugePage / 4 ? whole + kHugePage : whole;
}

// Under AddressSanitizer the alignment slack would lie unpoisoned around the
// content and hide overflows into it; exact blocks keep every stray write
// visible.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAlignLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAlignLargeBlocks = false;
#else
constexpr bool kAlignLargeBlocks = true;
#endif
#else
constexpr bool kAlignLargeBlocks = true;
#endif

int64_t RoundUpToStep(int64_t n) {
  return (n + ByteStream::kCapacityStep - 1) / ByteStream::kCapacityStep *
         ByteStream::kCapacityStep;
}

}  // namespace

ByteStream::~ByteStream() {
  std::free(block_);
}

ByteStream::ByteStream(ByteStream&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      position_(std::exchange(other.position_, 0)) {}

ByteStream& ByteStream::operator=(ByteStream&& other) noexcept {
  if (this != &other) {
    std::free(block_);
    block_ = std::exchange(other.block_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    position_ = std::exchange(other.position_, 0);
  }
  return *this;
}

bool ByteStream::Reallocate(size_t bytes) {
  if (kAlignLargeBlocks && bytes >= kHugePage) {
    const size_t span = HugeSpan(bytes);
    uint8_t* const block = static_cast<uint8_t*>(std::malloc(std::max(bytes, span) + kHugePage));
    if (block == nullptr) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    uint8_t* const data = block + ((kHugePage - address % kHugePage) % kHugePage);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    (void)::madvise(data, span, MADV_HUGEPAGE);
#endif
    if (size_ > 0) std::memcpy(data, data_, static_cast<size_t>(size_));
    std::free(block_);
    block_ = block;
    data_ = data;
  } else {
    // Small blocks are never offset, so realloc keeps the content in place.
    if (block_ != data_) {
      uint8_t* const block = static_cast<uint8_t*>(std::malloc(bytes));
      if (block == nullptr) return false;
      if (size_ > 0) std::memcpy(block, data_, static_cast<size_t>(size_));
      std::free(block_);
      block_ = data_ = block;
    } else {
      void* const grown = std::realloc(block_, bytes);
      if (grown == nullptr) return false;
      block_ = data_ = static_cast<uint8_t*>(grown);
    }
  }
  capacity_ = bytes;
  return true;
}

// Doubling keeps appends amortised O(1); if the doubled block cannot be had,
// the exact need is tried before memory is declared exhausted, so a tight
// address-space limit still allows what fits.
void ByteStream::Grow(int64_t needed) {
  if (needed < 0 || needed > kMaxSize) throw EStreamError();
  if (static_cast<size_t>(needed) <= capacity_) return;
  const int64_t doubled = std::max<int64_t>(needed, 2 * static_cast<int64_t>(capacity_));
  for (const int64_t request : {RoundUpToStep(doubled), RoundUpToStep(needed), needed}) {
    if (Reallocate(static_cast<size_t>(request))) return;
  }
  throw EOutOfMemory();
}

void ByteStream::SetSize(int64_t size) {
  Grow(size);
  size_ = static_cast<int32_t>(size);
}

void ByteStream::Reserve(int64_t capacity) {
  Grow(capacity);
}

void ByteStream::Read(void* destination, int32_t count) {
  if (count <= 0) return;
  if (!CanRead(count)) throw EReadError();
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

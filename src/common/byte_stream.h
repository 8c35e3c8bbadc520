// ByteStream: a growable in-memory byte buffer with a size and a position.
//
// Size and position are signed 32-bit numbers, so a stream holds at most
// kMaxSize bytes. The position may be set to any 32-bit value; one of 2^31 or
// more acts as a negative position, at which every read and write fails.
//
// Promises:
//  - Read(n) copies the n bytes at the position and advances it by n, or throws
//    EReadError when fewer than n bytes lie between the position and the end.
//  - Write(n) stores n bytes at the position, advances it and grows the size
//    when it passes the end. Growth throws EOutOfMemory when memory runs out
//    and EStreamError beyond kMaxSize; on a throw the stream is unchanged.
//  - Capacity grows geometrically in multiples of kCapacityStep, so appending
//    one byte at a time does not reallocate on every byte.
//  - Bytes gained by SetSize or Reserve have unspecified content.
#ifndef VORTANIX_COMMON_BYTE_STREAM_H_
#define VORTANIX_COMMON_BYTE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <limits>

namespace vortanix {

class ByteStream {
 public:
  static constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();
  static constexpr int64_t kCapacityStep = 8192;

  ByteStream() = default;
  ~ByteStream();
  ByteStream(ByteStream&& other) noexcept;
  ByteStream& operator=(ByteStream&& other) noexcept;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  int32_t Size() const { return size_; }
  int32_t Position() const { return position_; }
  int64_t Capacity() const { return static_cast<int64_t>(capacity_); }

  // Any 32-bit value; 2^31 and above wrap to a negative position.
  void SetPosition(uint32_t position) { position_ = static_cast<int32_t>(position); }

  // True when `count` bytes lie between the position and the end, as a read
  // of them needs.
  bool CanRead(int32_t count) const { return position_ >= 0 && size_ - position_ >= count; }

  // Grows or shrinks to `size` bytes. Negative sizes and sizes above kMaxSize
  // throw EStreamError. The position is left as it is.
  void SetSize(int64_t size);

  // Makes room for `capacity` bytes without changing size or position.
  void Reserve(int64_t capacity);

  void Read(void* destination, int32_t count);
  void Write(const void* source, int32_t count);

  // Direct access for code that has checked its own bounds: [Data(), Data() +
  // Size()) is the content, and up to Capacity() bytes are allocated.
  const uint8_t* Data() const { return data_; }
  uint8_t* Data() { return data_; }

 private:
  void Grow(int64_t needed);
  // Moves the content to a block of `bytes`; false when memory runs out, and
  // then nothing has changed.
  bool Reallocate(size_t bytes);

  uint8_t* block_ = nullptr;  // what the allocator gave; data_ lies inside it
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
  int32_t size_ = 0;
  int32_t position_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_COMMON_BYTE_STREAM_H_

// ByteSource: bytes read once from start to end, in pieces.
//
// Work that must not hold a whole input (scanning a container of any size)
// reads through this interface; the platform layer gives it files, pipes and
// standard input, and the library gives it memory. Failures are thrown as the
// Exception family.
#ifndef VORTANIX_COMMON_BYTE_SOURCE_H_
#define VORTANIX_COMMON_BYTE_SOURCE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vortanix {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `count` bytes (at least 1) into `destination`; returns 0 only
  // at the end.
  virtual size_t Read(uint8_t* destination, size_t count) = 0;
  // Passes over up to `count` bytes; returns how many, fewer only at the end.
  virtual uint64_t Skip(uint64_t count) = 0;
  // How many bytes from here on are known to read as zeros without reading
  // them (a hole of a sparse file); 0 when none are known.
  virtual uint64_t ZerosAhead() { return 0; }
};

// Bytes already in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* destination, size_t count) override {
    const size_t taken = std::min(count, bytes_.size());
    if (taken != 0) std::memcpy(destination, bytes_.data(), taken);
    bytes_ = bytes_.subspan(taken);
    return taken;
  }
  uint64_t Skip(uint64_t count) override {
    const auto passed = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size()));
    bytes_ = bytes_.subspan(passed);
    return passed;
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace vortanix

#endif  // VORTANIX_COMMON_BYTE_SOURCE_H_

// The one bit writer of the tests and the fuzzers, beside the encoder's (which
// they check): the stream as the reader takes it, stream bit k being bit
// k % 32 of word k / 32, the words stored most significant byte first. Fields
// go in and out at any bit position, as GetBits takes them apart: a field
// that runs into the next word has the bits of its first word as its high
// part. Depends on nothing of the project, like the rest of tests/support.
#ifndef VORTANIX_TESTS_SUPPORT_STREAM_BITS_H_
#define VORTANIX_TESTS_SUPPORT_STREAM_BITS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vortanix::testing {

// The low n bits set (all 64 for n >= 64).
inline uint64_t Mask(uint32_t n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// The n-bit value x (0 < r < n <= 32) turned right by r within its n bits.
inline uint32_t RotateRight(uint32_t x, uint32_t r, uint32_t n) {
  const uint64_t v = x;
  return static_cast<uint32_t>(((v >> r) | (v << (n - r))) & Mask(n));
}

class StreamBits {
 public:
  StreamBits() = default;
  explicit StreamBits(std::span<const uint8_t> bytes) : words_((bytes.size() + 3) / 4) {
    const size_t whole = bytes.size() / 4;
    for (size_t i = 0; i < whole; ++i) {
      const uint8_t* b = bytes.data() + 4 * i;
      words_[i] = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }
    for (size_t i = 4 * whole; i < bytes.size(); ++i) {
      words_[i / 4] |= uint32_t{bytes[i]} << (24 - 8 * (i % 4));
    }
  }

  // n <= 32 bits from `pos` on, stream bit `pos` lowest; zeros beyond the end.
  uint32_t Raw(uint64_t pos, uint32_t n) const {
    if (n == 0) return 0;
    const uint64_t index = pos >> 5;
    const uint64_t two = WordAt(index) | uint64_t{WordAt(index + 1)} << 32;
    return static_cast<uint32_t>((two >> (pos & 31)) & Mask(n));
  }

  void SetRaw(uint64_t pos, uint32_t n, uint32_t value) {
    if (n == 0) return;
    const size_t index = static_cast<size_t>(pos >> 5);
    if (words_.size() < index + 2) words_.resize(index + 2);
    const uint32_t shift = static_cast<uint32_t>(pos & 31);
    uint64_t two = words_[index] | uint64_t{words_[index + 1]} << 32;
    two = (two & ~(Mask(n) << shift)) | (uint64_t{value} & Mask(n)) << shift;
    words_[index] = static_cast<uint32_t>(two);
    words_[index + 1] = static_cast<uint32_t>(two >> 32);
  }

  // A field of n bits at `pos` as GetBits returns it: one that runs into the
  // next word has the bits of its first word as its high part. Fields wider
  // than 32 bits are taken as their first 32 bits.
  uint32_t Field(uint64_t pos, uint32_t n) const {
    if (n > 32) return Raw(pos, 32);
    const uint32_t raw = Raw(pos, n);
    const uint32_t r = 32 - static_cast<uint32_t>(pos & 31);
    return r < n ? RotateRight(raw, r, n) : raw;
  }

  void SetField(uint64_t pos, uint32_t n, uint32_t value) {
    if (n > 32) {
      SetRaw(pos, 32, value);
      for (uint32_t done = 32; done < n; done += 32) SetRaw(pos + done, std::min(32u, n - done), 0);
      return;
    }
    const uint32_t r = 32 - static_cast<uint32_t>(pos & 31);
    const uint32_t v = static_cast<uint32_t>(value & Mask(n));
    SetRaw(pos, n, r < n ? RotateRight(v, n - r, n) : v);
  }

  // Appends a field of `width` bits (0 to 32) behind the last one appended,
  // as SetField writes it.
  void Append(uint32_t value, uint32_t width) {
    SetField(appended_, width, value);
    appended_ += width;
  }
  // Bits appended so far.
  uint64_t Appended() const { return appended_; }

  // Copies `count` bits of `from`, starting at `from_pos`, to `pos` on.
  void CopyFrom(const StreamBits& from, uint64_t from_pos, uint64_t count, uint64_t pos) {
    if (count == 0) return;
    if (words_.size() < (pos + count) / 32 + 2) words_.resize((pos + count) / 32 + 2);
    for (uint64_t done = 0; done < count; done += 32) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(32, count - done));
      SetRaw(pos + done, n, from.Raw(from_pos + done, n));
    }
  }

  // The first `size` bytes of the stream.
  std::vector<uint8_t> ToBytes(uint64_t size) const {
    std::vector<uint8_t> bytes(size);
    const uint64_t whole = std::min<uint64_t>(size / 4, words_.size());
    for (uint64_t i = 0; i < whole; ++i) {
      const uint32_t w = words_[i];
      bytes[4 * i] = static_cast<uint8_t>(w >> 24);
      bytes[4 * i + 1] = static_cast<uint8_t>(w >> 16);
      bytes[4 * i + 2] = static_cast<uint8_t>(w >> 8);
      bytes[4 * i + 3] = static_cast<uint8_t>(w);
    }
    for (uint64_t i = 4 * whole; i < size; ++i) {
      bytes[i] = static_cast<uint8_t>(WordAt(i / 4) >> (24 - 8 * (i % 4)));
    }
    return bytes;
  }

 private:
  uint32_t WordAt(uint64_t index) const { return index < words_.size() ? words_[index] : 0; }

  std::vector<uint32_t> words_;
  uint64_t appended_ = 0;
};

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_SUPPORT_STREAM_BITS_H_

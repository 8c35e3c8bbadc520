// Builders for small Vortanix images used across the unit tests.
#ifndef VORTANIX_TESTS_TEST_FILES_H_
#define VORTANIX_TESTS_TEST_FILES_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/byte_stream.h"

namespace vortanix::testing {

// A 16-byte header: the magic, then size and widths.
inline std::vector<uint8_t> Header(uint32_t size, uint8_t distance_bits, uint8_t length_bits,
                                   uint8_t byte8 = 0, uint8_t byte14 = 0, uint8_t byte15 = 0) {
  return {'V', 'o', 'r', 't', 'a', 'n', 'i', 'x', byte8,
          static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
          static_cast<uint8_t>(size), distance_bits, length_bits, byte14, byte15};
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline ByteStream StreamOf(const std::vector<uint8_t>& bytes) {
  ByteStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

// Appends fields to a stream the way the reader takes them apart: low bits of
// a word first, a straddling field's high part in the old word, words stored
// most significant byte first. Widths 0 to 32.
class StreamBuilder {
 public:
  StreamBuilder& Field(uint32_t value, uint32_t width) {
    const uint64_t field = value & ((uint64_t{1} << width) - 1);
    if (width <= 32 - used_) {
      current_ |= field << used_;
      used_ += width;
      return *this;
    }
    const uint32_t room = 32 - used_;
    current_ |= (field >> (width - room)) << used_;
    words_.push_back(static_cast<uint32_t>(current_));
    current_ = field & ((uint64_t{1} << (width - room)) - 1);
    used_ = width - room;
    return *this;
  }
  StreamBuilder& Literal(uint8_t byte) { return Field(1, 1).Field(byte, 8); }
  StreamBuilder& Match(uint32_t distance_field, uint32_t distance_bits, uint32_t length_field,
                       uint32_t length_bits) {
    return Field(0, 1).Field(distance_field, distance_bits).Field(length_field, length_bits);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint32_t> words = words_;
    if (used_ > 0) words.push_back(static_cast<uint32_t>(current_));
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
    }
    return bytes;
  }

 private:
  std::vector<uint32_t> words_;
  uint64_t current_ = 0;
  uint32_t used_ = 0;
};

inline std::vector<uint8_t> BytesOf(const ByteStream& stream) {
  return {stream.Data(), stream.Data() + stream.Size()};
}

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_TEST_FILES_H_

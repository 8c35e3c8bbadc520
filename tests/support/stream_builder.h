// Writes Vortanix token streams bit for bit, for tests that craft inputs.
// Depends on nothing of the project, so black-box suites can use it too.
#ifndef VORTANIX_TESTS_STREAM_BUILDER_H_
#define VORTANIX_TESTS_STREAM_BUILDER_H_

#include <cstdint>
#include <vector>

namespace vortanix::testing {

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
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(w >> shift));
    }
    return bytes;
  }

 private:
  std::vector<uint32_t> words_;
  uint64_t current_ = 0;
  uint32_t used_ = 0;
};

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_STREAM_BUILDER_H_

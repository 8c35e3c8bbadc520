// BitWriter: builds the compressed stream the way the bit reader takes it.
//
// The stream is a run of 32-bit words, each stored most significant byte
// first. Fields leave a word from bit 0 upwards; a field that does not fit in
// what is left of the current word puts its high bits there and its low bits
// at the bottom of the next word. A field that fills the current word exactly
// leaves the next word unstarted. Finish writes out the last word if any of
// its bits are used.
#ifndef VORTANIX_ENCODER_BIT_WRITER_H_
#define VORTANIX_ENCODER_BIT_WRITER_H_

#include <cstdint>
#include <vector>

namespace vortanix {

class BitWriter {
 public:
  // Makes room for about `bits` bits of stream.
  void Reserve(uint64_t bits);

  // Appends the low `width` bits of `field` (width 0 to 32; higher bits of
  // `field` must be zero).
  void Append(uint32_t field, uint32_t width);

  uint64_t BitCount() const { return bit_count_; }

  // The stream bytes: every completed word plus the last, partly used one.
  std::vector<uint8_t> Finish() &&;

 private:
  void WriteWord(uint32_t word);

  std::vector<uint8_t> bytes_;
  uint32_t word_ = 0;  // the current word
  uint32_t used_ = 0;  // bits of it already handed out, 0 to 32
  uint64_t bit_count_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_BIT_WRITER_H_

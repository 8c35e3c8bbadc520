// TokenWriter: turns literals and matches into the compressed stream.
//
// A literal is the flag 1 and its byte; a match is the flag 0, the distance
// minus 1 in DistanceBits bits and the length minus 2 in LengthBits bits.
#ifndef VORTANIX_ENCODER_TOKEN_WRITER_H_
#define VORTANIX_ENCODER_TOKEN_WRITER_H_

#include <cstdint>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder/optimal_parse.h"

namespace vortanix {

class TokenWriter {
 public:
  // `expected_bits` only sizes the buffer.
  TokenWriter(Widths widths, uint64_t expected_bits);

  void Literal(uint8_t byte);
  // Distance 1 to 2^DistanceBits, length 2 to 2^LengthBits + 1.
  void Match(uint32_t distance, uint32_t length);
  // A token of a parse; `byte` is the data's byte at its position, which a
  // literal writes.
  void Write(const Token& token, uint8_t byte);

  uint64_t BitCount() const { return bits_.BitCount(); }
  std::vector<uint8_t> Finish() && { return std::move(bits_).Finish(); }

 private:
  Widths widths_;
  BitWriter bits_;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_TOKEN_WRITER_H_

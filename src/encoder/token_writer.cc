/*
 * Emits each token as a flag bit and its fields into a BitWriter reserved from the expected size.
 */
#include "encoder/token_writer.h"

namespace vortanix {

TokenWriter::TokenWriter(Widths widths, uint64_t expected_bits) : widths_(widths) {
  bits_.Reserve(expected_bits);
}

void TokenWriter::Literal(uint8_t byte) {
  bits_.Append(1, 1);
  bits_.Append(byte, 8);
}

// At DistanceBits 7 and LengthBits 4, a match takes 12 bits, against 9 for each literal.
void TokenWriter::Match(uint32_t distance, uint32_t length) {
  bits_.Append(0, 1);
  bits_.Append(distance - 1, static_cast<uint32_t>(widths_.DistanceBits));
  bits_.Append(length - 2, static_cast<uint32_t>(widths_.LengthBits));
}

void TokenWriter::Write(const Token& token, uint8_t byte) {
  if (token.Length == 0) {
    Literal(byte);
  } else {
    Match(token.Distance, token.Length);
  }
}

}  // namespace vortanix

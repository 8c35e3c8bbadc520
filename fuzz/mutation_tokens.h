// The tokens of a stream as the file mutator edits them: taken out of the
// stream's bits by the decoder's layout of a token, with no decoding (also
// the tokens that a decode would not reach), and written back at any widths.
// Nothing here draws anything.
#ifndef VORTANIX_FUZZ_MUTATION_TOKENS_H_
#define VORTANIX_FUZZ_MUTATION_TOKENS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/token_step.h"
#include "support/stream_bits.h"

namespace vortanix::fuzz {

// A token's fields, as the decoder's layout reads them.
using Token = TokenFields;

// A file's widths, from header bytes 12 and 13 (0 to 255 each).
struct Widths {
  uint32_t Distance = 0;
  uint32_t Length = 0;
  uint64_t MatchBits() const { return 1 + uint64_t{Distance} + Length; }
};

// The bits the token takes in the stream.
uint64_t TokenBits(const Token& token, Widths widths);

// What the token adds to the output when it is copied: a length that wraps
// to 0 still copies one byte.
uint64_t Produces(const Token& token);

// The largest value of a field `width` bits wide (fields wider than 32 bits
// hold 32).
uint32_t FieldMax(uint32_t width);

struct TokenWalk {
  std::vector<Token> Tokens;
  std::vector<uint64_t> Starts;  // bit position of each token, then of the walk's end
  uint64_t Produced = 0;         // what the walked tokens make, failures aside
  bool Whole = false;            // the walk took every whole token of the stream
};

// The whole tokens from bit 0 up to bit `end`, at most `max_tokens` of them.
TokenWalk Walk(const testing::StreamBits& bits, uint64_t end, Widths widths, size_t max_tokens);

// Writes `token` at bit `pos` (its fields as wide as `widths` say, their
// values cut to that width) and returns the bit after it.
uint64_t WriteToken(testing::StreamBits& bits, uint64_t pos, const Token& token, Widths widths);

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_MUTATION_TOKENS_H_

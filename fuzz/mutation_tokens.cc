/*
 * Lays down, measures and reads back the token stream: WriteToken writes a flag bit (1 for a
 * literal) followed by an 8-bit byte or by distance and length fields, TokenBits and Produces give
 * a token's bit cost and output bytes, and Walk steps through the tokens by position alone.
 */
#include "mutation_tokens.h"

#include <algorithm>

namespace vortanix::fuzz {

using testing::Mask;
using testing::StreamBits;

uint64_t TokenBits(const Token& token, Widths widths) {
  return token.Literal ? 9 : widths.MatchBits();
}

uint64_t Produces(const Token& token) {
  if (token.Literal) return 1;
  // The length is stored less 2 in 32 bits, so the sum can wrap: Second 0xFFFFFFFE gives 0,
  // counted as 1.
  const uint32_t length = token.Second + 2;
  return length == 0 ? 1 : length;
}

uint32_t FieldMax(uint32_t width) {
  // Widths above 32, such as 255, share the 32-bit maximum.
  return static_cast<uint32_t>(Mask(std::min(width, 32u)));
}

TokenWalk Walk(const StreamBits& bits, uint64_t end, Widths widths, size_t max_tokens) {
  TokenWalk walk;
  walk.Tokens.reserve(std::min<uint64_t>(max_tokens, end / 9 + 1));
  walk.Starts.reserve(std::min<uint64_t>(max_tokens, end / 9 + 1) + 1);
  uint64_t pos = 0;
  while (walk.Tokens.size() < max_tokens) {
    // The fields taken by position, not by a decode's reader.
    uint64_t next = pos;
    const auto field = [&bits, &next](uint32_t n) {
      const uint32_t value = bits.Field(next, n);
      next += n;
      return value;
    };
    const Token token = ReadTokenFields(field, widths.Distance, widths.Length);
    // A token that reaches past `end` is left out.
    if (next > end) break;
    walk.Starts.push_back(pos);
    walk.Tokens.push_back(token);
    walk.Produced += Produces(token);
    pos = next;
  }
  // True when the bits ran out before `max_tokens` tokens were read.
  walk.Whole = walk.Tokens.size() < max_tokens;
  // Starts keeps one entry more than Tokens: the bit after the last whole token.
  walk.Starts.push_back(pos);
  return walk;
}

uint64_t WriteToken(StreamBits& bits, uint64_t pos, const Token& token, Widths widths) {
  bits.SetRaw(pos, 1, token.Literal ? 1 : 0);
  if (token.Literal) {
    bits.SetField(pos + 1, 8, token.First);
  } else {
    bits.SetField(pos + 1, widths.Distance, token.First);
    bits.SetField(pos + 1 + widths.Distance, widths.Length, token.Second);
  }
  return pos + TokenBits(token, widths);
}

}  // namespace vortanix::fuzz

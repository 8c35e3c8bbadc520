#include "decoder/sequence_executor.h"

#include <cstring>

#include "decoder/invariant.h"
#include "decoder/match_copy.h"

namespace vortanix {

// Literal runs up to this long are copied in 16-byte chunks; longer ones,
// rare outside incompressible data, by the C library's block move.
constexpr uint32_t kChunkedLiterals = 64;

uint32_t ExecuteSequences(const Sequence* sequences, uint32_t count, const uint8_t*& literals,
                          [[maybe_unused]] const uint8_t* output, uint8_t*& out,
                          const uint8_t* pause_at, bool streamed) {
  const uint8_t* lit = literals;
  uint8_t* dst = out;
  uint32_t i = 0;
  while (i < count) {
    const Sequence s = sequences[i++];
    if (s.Literals <= kChunkedLiterals) {
      for (uint32_t k = 0; k < s.Literals; k += 16) std::memcpy(dst + k, lit + k, 16);
    } else {
      std::memcpy(dst, lit, s.Literals);
    }
    dst += s.Literals;
    lit += s.Literals;
    if (s.Length != 0) {
      VORTANIX_INVARIANT(s.Distance >= 1 && s.Distance <= dst - output);
      if (s.Distance >= 16 && s.Length <= 16) {
        std::memcpy(dst, dst - s.Distance, 16);
      } else {
        CopyChunked(dst, s.Distance, s.Length, streamed);
      }
      dst += s.Length;
    }
    if (dst >= pause_at) break;
  }
  literals = lit;
  out = dst;
  return i;
}

}  // namespace vortanix

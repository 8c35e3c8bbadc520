#include "decoder/sequence_executor.h"

#include <cstring>

#include "decoder/invariant.h"
#include "decoder/match_copy.h"

namespace vortanix {

// A literal run is copied in a chunk of 16 bytes at least, a short match in
// two: what they write past their end, and read past the literals' end, lies
// within the slop.
constexpr uint32_t kLiteralChunk = 16;
constexpr uint32_t kShortMatch = 32;
static_assert(kLiteralChunk <= kLiteralSlop && kLiteralChunk <= kCopySlop &&
              kShortMatch <= kCopySlop);

namespace {

// kTwoByteMatches: every match is 2 bytes long (LengthBits 0).
template <bool kTwoByteMatches>
void Execute(const Sequence* sequences, uint32_t count, const uint8_t*& literals,
             [[maybe_unused]] const uint8_t* output, uint8_t*& out, bool streamed) {
  const uint8_t* lit = literals;
  uint8_t* dst = out;
  // No prefetch of the sources, although they are known ahead: the sources
  // of most matches are in the caches already, and the prefetches only cost
  // (figures in the README).
  for (uint32_t i = 0; i < count; ++i) {
    const Sequence s = sequences[i];
    // Most runs are short: one chunk, whatever the length, spares a branch
    // that would be a coin toss.
    std::memcpy(dst, lit, kLiteralChunk);
    if (s.Literals > kLiteralChunk) [[unlikely]] {
      std::memcpy(dst + kLiteralChunk, lit + kLiteralChunk, s.Literals - kLiteralChunk);
    }
    dst += s.Literals;
    lit += s.Literals;
    // Literals alone (Length 0) come with Distance 0, which takes no copy.
    VORTANIX_INVARIANT(s.Length == 0 ? s.Distance == 0
                                     : s.Distance >= 1 && s.Distance <= dst - output);
    // Most matches are short and from at least a chunk back: two chunks, each
    // read after the one before is written, whatever the length.
    if (kTwoByteMatches) {
      // Byte by byte, each read after the write before it, at any distance;
      // literals alone copy a byte of the slop onto itself.
      const uint8_t* const src = dst - s.Distance;
      dst[0] = src[0];
      dst[1] = src[1];
    } else if (s.Distance >= kShortMatch / 2 && s.Length <= kShortMatch) {
      std::memcpy(dst, dst - s.Distance, kShortMatch / 2);
      std::memcpy(dst + kShortMatch / 2, dst + kShortMatch / 2 - s.Distance, kShortMatch / 2);
    } else if (s.Length != 0) {
      CopyChunked(dst, s.Distance, s.Length, streamed);
    }
    dst += s.Length;
  }
  literals = lit;
  out = dst;
}

}  // namespace

void ExecuteSequences(const Sequence* sequences, uint32_t count, const uint8_t*& literals,
                      const uint8_t* output, uint8_t*& out, bool streamed, bool two_byte_matches) {
  if (two_byte_matches) {
    Execute<true>(sequences, count, literals, output, out, streamed);
  } else {
    Execute<false>(sequences, count, literals, output, out, streamed);
  }
}

void ExecuteSequencesExactly(const Sequence* sequences, uint32_t count, const uint8_t*& literals,
                             uint8_t*& out) {
  for (uint32_t i = 0; i < count; ++i) {
    const Sequence s = sequences[i];
    std::memcpy(out, literals, s.Literals);
    out += s.Literals;
    literals += s.Literals;
    if (s.Length != 0) CopyLong(out, s.Distance, s.Length);
    out += s.Length;
  }
}

}  // namespace vortanix

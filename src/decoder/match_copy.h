// Match copies for the fast loop: each gives exactly the bytes of the
// byte-by-byte copy, in which every byte is read after the one before it is
// written, so that a distance shorter than the length repeats a pattern.
// They are faster because they may write past the match's end (into room
// that the caller has reserved and that later tokens overwrite).
#ifndef VORTANIX_DECODER_MATCH_COPY_H_
#define VORTANIX_DECODER_MATCH_COPY_H_

#include <cstdint>
#include <cstring>

namespace vortanix {

// The most any copy here writes past the end of its match.
inline constexpr int64_t kCopySlop = 64;

// Matches at least this long go to CopyLong.
inline constexpr uint32_t kLongMatch = 256;

// Matches at least this long, into an output of at least StreamOutputSize()
// bytes, go to CopyStreamed.
inline constexpr uint32_t kStreamMatch = 16u << 10;

// The output size from which long matches are stored past the caches: the
// last-level cache's size as the system reports it, and never less than
// 4 MiB. A smaller output stays cached, and whoever reads it next (the next
// tokens, the write of the file) finds it there.
uint32_t StreamOutputSize();

// By the C library's block moves, which run at memory speed: a distant
// source at once, a near one by doubling the span that already repeats, so
// that no single move overlaps itself. Writes nothing past the end.
// distance >= 1.
void CopyLong(uint8_t* dst, uint32_t distance, uint32_t length);

#if defined(__SSE2__)
// As CopyLong, with all but the last KiB stored past the caches; for
// length >= kStreamMatch and distance >= 1. May write up to 63 bytes past the
// end.
void CopyStreamed(uint8_t* dst, uint32_t distance, uint32_t length);
#endif

// Copies `length` bytes from `distance` back, as the byte-by-byte copy would,
// in 16-byte chunks; may write up to kCopySlop bytes past the end. `streamed`:
// the output is large enough for CopyStreamed.
inline void CopyChunked(uint8_t* dst, uint32_t distance, uint32_t length,
                        [[maybe_unused]] bool streamed) {
  const uint8_t* src = dst - distance;
  uint8_t* const end = dst + length;
#if defined(__SSE2__)
  if (streamed && length >= kStreamMatch) return CopyStreamed(dst, distance, length);
#endif
  if (length >= kLongMatch) return CopyLong(dst, distance, length);
  if (distance < 16) {
    // A near source overlaps what the copy writes, so the pattern of period
    // `distance` is laid down for 16 bytes first (one byte at a time while
    // the distance is below 8, then 8 bytes at a time); after that chunks
    // read from a multiple of the period at least 16 back.
    static constexpr uint8_t kWidePeriod[16] = {0,  16, 16, 18, 16, 20, 18, 21,
                                                16, 18, 20, 22, 24, 26, 28, 30};
    uint8_t* const pattern_end = dst + 16;
    if (distance < 8) {
      for (int i = 0; i < 8; ++i) dst[i] = src[i];
      static constexpr uint8_t kPeriod8[8] = {0, 8, 8, 9, 8, 10, 12, 14};
      std::memcpy(dst + 8, dst + 8 - kPeriod8[distance], 8);
    } else {
      std::memcpy(dst, src, 8);
      std::memcpy(dst + 8, src + 8, 8);
    }
    src = pattern_end - kWidePeriod[distance];
    dst = pattern_end;
  }
  // Each chunk reads only bytes that are already written.
  while (dst < end) {
    std::memcpy(dst, src, 16);
    dst += 16;
    src += 16;
  }
}

}  // namespace vortanix

#endif  // VORTANIX_DECODER_MATCH_COPY_H_

#include "decoder/match_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortanix {

// Spans double up to this, beyond which one block move is as fast as two.
constexpr uint32_t kMaxSpan = 1 << 16;

uint32_t StreamOutputSize() {
  static const uint32_t size = [] {
    constexpr long kFloor = 4L << 20;
    long cache = 0;
#if defined(_SC_LEVEL3_CACHE_SIZE)
    cache = ::sysconf(_SC_LEVEL3_CACHE_SIZE);
#endif
    return static_cast<uint32_t>(std::clamp(cache, kFloor, long{INT32_MAX}));
  }();
  return size;
}

void CopyLong(uint8_t* dst, uint32_t distance, uint32_t length) {
  if (distance >= length) {
    std::memcpy(dst, dst - distance, length);
    return;
  }
  if (distance == 1) {
    std::memset(dst, dst[-1], length);
    return;
  }
  uint32_t span = distance;
  while (length > span) {
    std::memcpy(dst, dst - span, span);
    dst += span;
    length -= span;
    if (span <= kMaxSpan) span *= 2;  // [dst - 2 span, dst) now repeats too
  }
  std::memcpy(dst, dst - span, length);
}

#if defined(__SSE2__)
// A very long match into a large output is stored past the caches. Such an
// output outgrows them anyway and is written once; a store that bypasses
// them need not first read the line it fills, which is far faster (figures in
// the README).
// The source stays cached: one period of the match, widened to kHotSpan.
// The match's last kCachedTail bytes are stored normally, since the next
// tokens most likely read them.
constexpr uint32_t kHotSpan = 2048;
constexpr uint32_t kCachedTail = 1024;

void CopyStreamed(uint8_t* dst, uint32_t distance, uint32_t length) {
  const uint8_t* const source = dst - distance;
  uint8_t* const end = dst + length;
  // The bytes from `source` on repeat with `period`, a multiple of the
  // distance, once they overlap the copy; a distant source never repeats.
  uint32_t period = UINT32_MAX;
  uint32_t head = 0;
  if (distance < length) {
    // Loads keep one alignment when the period is a multiple of a cache
    // line too; a multiple of 2 KiB would make them alias the stores just
    // made, which slows them.
    const uint32_t unit = distance < 64 ? std::lcm(distance, 64u) : distance;
    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): distance >= 1, so unit >= 1
    period = (kHotSpan + unit - 1) / unit * unit;
    if (period % 2048 == 0) period += unit;
    // Written normally first: the source span, one period and a block
    // (loads straddle its end).
    head = period + 64 - distance;
  }
  // Streamed stores fill whole cache lines.
  head += static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(dst + head) & 63);
  // A period nearly as long as the match leaves nothing to stream.
  if (uint64_t{head} + kCachedTail + 64 > length) return CopyLong(dst, distance, length);
  CopyLong(dst, distance, head);
  uint8_t* out = dst + head;
  // Where out's byte is found, from `source`: head itself, or where it falls
  // in the first period (head < 2 periods).
  uint32_t from = head;
  if (from >= period) from -= period;
  const auto block = [&](auto store) {
    const uint8_t* const in = source + from;
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
    store(reinterpret_cast<__m128i*>(out), b0);
    store(reinterpret_cast<__m128i*>(out + 16), b1);
    store(reinterpret_cast<__m128i*>(out + 32), b2);
    store(reinterpret_cast<__m128i*>(out + 48), b3);
    out += 64;
    from += 64;
    if (from >= period) from -= period;
  };
  while (end - out >= int64_t{kCachedTail} + 64) block(_mm_stream_si128);
  // Streamed stores are weakly ordered: fence them before anyone else (the
  // thread that saves the final output) may read them.
  _mm_sfence();
  while (out < end) block(_mm_storeu_si128);
}
#endif

}  // namespace vortanix

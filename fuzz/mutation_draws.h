// The random draws of the file mutator, all from one seeded generator so
// that a mutation can be repeated: widths across 0..255 with weight on
// 0..24, decompressed sizes (mostly small, some exactly what the tokens make,
// some in the wrap band of a block, some large), the fields of tokens with
// weight on the values that decide a decode's end (a source at or before the
// output's first byte, a match that ends the output or overruns it), and
// runs of tokens of one look, written into a stream.
//
// The weights and the order of the draws are part of what the committed
// corpora were grown with: changing them changes what a seed mutates into.
#ifndef VORTANIX_FUZZ_MUTATION_DRAWS_H_
#define VORTANIX_FUZZ_MUTATION_DRAWS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "mutation_tokens.h"
#include "support/stream_bits.h"

namespace vortanix::fuzz {

// splitmix64: every draw of a mutation from its seed.
class Rng {
 public:
  explicit Rng(uint32_t seed)
      : state_(uint64_t{seed} * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1, and 0 for n = 0.
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
  // lo to hi, both included; hi - lo below 2^64 - 1.
  uint64_t Range(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(uint64_t n) { return Below(n) == 0; }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

  // An index into `weights`, each drawn in proportion to its weight.
  template <size_t N>
  size_t Pick(const std::array<uint32_t, N>& weights) {
    uint64_t total = 0;
    for (const uint32_t w : weights) total += w;
    uint64_t draw = Below(total);
    for (size_t i = 0; i < N; ++i) {
      if (draw < weights[i]) return i;
      draw -= weights[i];
    }
    return N - 1;
  }

 private:
  uint64_t state_;
};

// A width for header byte 12 or 13.
uint32_t DrawWidth(Rng& rng);

// A size in the wrap band of block k: (size + 47) & ~31 is k blocks, so that
// reading wraps back to the header when it reaches block k.
uint64_t WrapBandSize(Rng& rng, uint64_t k);

// A decompressed size, given what the tokens make (`produced`).
uint64_t DrawSize(Rng& rng, uint64_t produced);

// A distance field `width` bits wide after `produced` bytes of output;
// `near` weights the last 16 bytes.
uint32_t DrawDistanceField(Rng& rng, uint32_t width, uint64_t produced, bool near);

// A length field `width` bits wide; `left` is what the declared size still
// expects before this match, `short_only` leaves out the long lengths.
uint32_t DrawLengthField(Rng& rng, uint32_t width, int64_t left, bool short_only);

uint8_t DrawLiteral(Rng& rng);

// How a run of drawn tokens looks.
enum class Style { kMixed, kLiterals, kRuns, kNear, kFar, kNoise, kZeros, kCount };

Style DrawStyle(Rng& rng);

// A token of the look `style` after `produced` bytes of output, `left` of
// them still expected.
Token DrawToken(Rng& rng, Style style, Widths widths, uint64_t produced, int64_t left);

// Writes drawn tokens (or raw bits, for kNoise and kZeros) from bit `pos`
// until `end_bit`; `produced` follows what they make against `size`. Returns
// the bit after the last token. A long fill repeats a tile of tokens, each
// copy decoding alike.
uint64_t Fill(testing::StreamBits& bits, uint64_t pos, uint64_t end_bit, Widths widths,
              uint64_t& produced, uint64_t size, Style style, Rng& rng);

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_MUTATION_DRAWS_H_

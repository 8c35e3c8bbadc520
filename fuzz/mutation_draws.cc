#include "mutation_draws.h"

#include <algorithm>

#include "decoder/decoder_state.h"
#include "decoder/reader_geometry.h"

namespace vortanix::fuzz {

using testing::StreamBits;

namespace {

// Fills longer than this repeat a tile of tokens instead of drawing each one.
constexpr uint64_t kTileBits = uint64_t{8} << 16;

}  // namespace

uint32_t DrawWidth(Rng& rng) {
  static constexpr std::array<uint32_t, 9> kWide = {33, 40, 48, 63, 64, 65, 70, 128, 255};
  switch (rng.Pick(std::array<uint32_t, 4>{65, 10, 10, 15})) {
    case 0:
      return static_cast<uint32_t>(rng.Range(0, 24));
    case 1:
      return static_cast<uint32_t>(rng.Range(25, 32));
    case 2:
      return kWide[rng.Below(kWide.size())];
    default:
      return static_cast<uint32_t>(rng.Range(0, 255));
  }
}

uint64_t WrapBandSize(Rng& rng, uint64_t k) {
  return rng.Range(k * kBlockSize - 47, k * kBlockSize - 16);
}

uint64_t DrawSize(Rng& rng, uint64_t produced) {
  static constexpr std::array<uint32_t, 8> kSpecial = {0,        1,        2,        0x7FFFFF,
                                                       0x800000, 0xFFFFFE, 0xFFFFFF, 0x10000};
  switch (rng.Pick(std::array<uint32_t, 8>{30, 5, 22, 15, 10, 4, 3, 8})) {
    case 0:
      return produced;
    case 1:
      return rng.OneIn(2) ? produced + 1 : (produced > 0 ? produced - 1 : 0);
    case 2:
      return rng.Range(0, 64);
    case 3:
      return rng.Range(65, 70000);
    case 4:
      return WrapBandSize(rng, rng.Range(1, 4));
    case 5:
      return WrapBandSize(rng, rng.Range(1, 511));
    case 6:
      return rng.Range(1 << 20, kMaxDecompressedSize);
    default:
      return kSpecial[rng.Below(kSpecial.size())];
  }
}

uint32_t DrawDistanceField(Rng& rng, uint32_t width, uint64_t produced, bool near) {
  const uint64_t max_distance = uint64_t{FieldMax(width)} + 1;
  const uint64_t valid = std::min(produced, max_distance);  // the farthest source in the output
  switch (rng.Pick(std::array<uint32_t, 5>{near ? 60u : 20u, 25, 6, 3, 6})) {
    case 0:
      if (valid > 0) return static_cast<uint32_t>(rng.Range(1, std::min<uint64_t>(valid, 16)) - 1);
      break;
    case 1:
      if (valid > 0) return static_cast<uint32_t>(rng.Range(1, valid) - 1);
      break;
    case 2:  // from the output's first byte
      if (produced >= 1 && produced <= max_distance) return static_cast<uint32_t>(produced - 1);
      break;
    case 3:  // one before the output's first byte: the read fails
      if (produced < max_distance) return static_cast<uint32_t>(produced);
      break;
    default:
      break;
  }
  return static_cast<uint32_t>(rng.Range(0, FieldMax(width)));
}

uint32_t DrawLengthField(Rng& rng, uint32_t width, int64_t left, bool short_only) {
  const uint32_t max = FieldMax(width);
  // Long matches are few: a match of megabytes makes a run a hundred times
  // as long as most.
  switch (
      rng.Pick(std::array<uint32_t, 6>{40, 20, short_only ? 0u : 4u, short_only ? 0u : 3u, 8, 5})) {
    case 0:
      return static_cast<uint32_t>(rng.Range(0, std::min<uint32_t>(max, 14)));
    case 1:
      return static_cast<uint32_t>(rng.Range(0, std::min<uint32_t>(max, 300)));
    case 2:
      return static_cast<uint32_t>(rng.Range(0, max));
    case 3:
      return max;
    case 4:  // ends the output exactly
      if (left >= 2 && static_cast<uint64_t>(left - 2) <= max)
        return static_cast<uint32_t>(left - 2);
      break;
    default:  // one byte too many: the match overruns
      if (left >= 1 && static_cast<uint64_t>(left - 1) <= max)
        return static_cast<uint32_t>(left - 1);
      break;
  }
  return static_cast<uint32_t>(rng.Range(0, std::min<uint32_t>(max, 14)));
}

uint8_t DrawLiteral(Rng& rng) {
  switch (rng.Below(4)) {
    case 0:
    case 1:
      return rng.Byte();
    case 2:
      return static_cast<uint8_t>('a' + rng.Below(5));
    default:
      return rng.OneIn(2) ? 0x00 : 0xFF;
  }
}

Token DrawToken(Rng& rng, Style style, Widths widths, uint64_t produced, int64_t left) {
  uint32_t literal_share = 50;
  if (style == Style::kLiterals) literal_share = 92;
  if (style == Style::kRuns) literal_share = produced == 0 ? 100 : 5;
  if (style == Style::kFar) literal_share = 25;
  Token token;
  token.Literal = produced == 0 ? !rng.OneIn(8) : rng.Below(100) < literal_share;
  if (token.Literal) {
    token.First = DrawLiteral(rng);
    return token;
  }
  token.First = style == Style::kRuns
                    ? 0
                    : DrawDistanceField(rng, widths.Distance, produced, style == Style::kNear);
  token.Second = DrawLengthField(rng, widths.Length, left, style == Style::kNear);
  return token;
}

Style DrawStyle(Rng& rng) {
  return static_cast<Style>(rng.Below(static_cast<uint64_t>(Style::kCount)));
}

uint64_t Fill(StreamBits& bits, uint64_t pos, uint64_t end_bit, Widths widths, uint64_t& produced,
              uint64_t size, Style style, Rng& rng) {
  if (style == Style::kNoise || style == Style::kZeros) {
    for (; pos < end_bit; pos += 32) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(32, end_bit - pos));
      bits.SetRaw(pos, n, style == Style::kNoise ? static_cast<uint32_t>(rng.Next()) : 0);
    }
    return end_bit;
  }
  if (pos >= end_bit) return pos;
  // A long fill repeats a tile of tokens: drawing millions of them one by
  // one would make the mutation slower than the run it feeds.
  const uint64_t start = pos;
  const uint64_t produced_before = produced;
  const bool tiled = end_bit - pos > 2 * kTileBits;
  const uint64_t tile_end = tiled ? pos + kTileBits : end_bit;
  while (pos < tile_end) {
    const Token token = DrawToken(rng, style, widths, produced,
                                  static_cast<int64_t>(size) - static_cast<int64_t>(produced));
    if (pos + TokenBits(token, widths) > end_bit) break;
    pos = WriteToken(bits, pos, token, widths);
    produced += Produces(token);
  }
  if (!tiled) return pos;
  // Literals up to a word boundary: a tile of whole words repeats with every
  // field at the same place in its word, so that each copy decodes alike.
  while ((pos - start) % 32 != 0) {
    pos = WriteToken(bits, pos, Token{true, DrawLiteral(rng), 0}, widths);
    ++produced;
  }
  const uint64_t tile = pos - start;
  const uint64_t tile_produced = produced - produced_before;
  while (pos + tile <= end_bit) {
    bits.CopyFrom(bits, start, tile, pos);
    pos += tile;
    produced += tile_produced;
  }
  return pos;
}

}  // namespace vortanix::fuzz

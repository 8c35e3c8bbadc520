// The bit reader: hands out the compressed stream one field at a time.
//
// The stream is a run of 32-bit big-endian words. Bits leave a word from bit 0
// upwards; a field that straddles two words takes the older bits as its high
// part. Words are fetched in 32 KiB blocks, starting at BlockBase; at a block
// crossing that reaches RingEnd reading wraps back to RingStart, and after
// BlockBudget crossings no word is fetched again, so calls are then served from
// the bits still held (and return zeros once they are spent).
//
// Everything the reader remembers lives in the DecoderState. All arithmetic is
// unsigned 32-bit with wrap-around; every shift follows the shift rule below.
#ifndef VORTANIX_DECODER_BIT_READER_H_
#define VORTANIX_DECODER_BIT_READER_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "decoder/decoder_state.h"
#include "decoder/reader_geometry.h"

namespace vortanix {

// The shift rule: the count is taken modulo 64; 0..31 shifts as usual,
// 32..63 yields 0 (so a count of exactly 32 yields 0, not x).
constexpr uint32_t ShiftLeft32(uint32_t x, uint32_t c) {
  c &= 63;
  return c < 32 ? x << c : 0;
}

constexpr uint32_t ShiftRight32(uint32_t x, uint32_t c) {
  c &= 63;
  return c < 32 ? x >> c : 0;
}

constexpr uint32_t ByteSwap32(uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00) | ((x << 8) & 0xFF0000) | (x << 24);
}

// Returns the next n bits of the stream (n is any 32-bit value; widths above
// 32 follow the shift rule). A word that does not lie wholly inside the image
// throws ECorruptStream, and then no field of `state` has changed.
uint32_t GetBits(DecoderState& state, ByteStream& image, uint32_t n);

// True once the budget is spent: no word will be fetched again.
inline bool ReaderExhausted(const DecoderState& state) {
  return state.BlockBudget == 0 && state.BlockOffset == 0;
}

// True when some block crossing has sent reading back to RingStart. Without a
// wrap every crossing moves BlockBase on by one block from RingStart, which is
// where reading starts.
inline bool ReaderWrapped(const DecoderState& state) {
  const uint32_t crossings = kBlockBudget - uint32_t{state.BlockBudget};
  return state.BlockBase != state.RingStart + crossings * kBlockSize;
}

}  // namespace vortanix

#endif  // VORTANIX_DECODER_BIT_READER_H_

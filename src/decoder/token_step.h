// One token, step by step as the format defines it: the one walk of the token
// format beside the fast parser. The step-by-step decoder, the trace and the
// walks of the tests and the fuzzers all take their tokens from here.
//
// A token is a 1-bit flag, then either an 8-bit literal (flag not 0) or a
// match (flag 0) made of a DistanceBits-wide distance field and a
// LengthBits-wide length field; distance = field + 1, length = field + 2,
// both in 32 bits with wrap-around. The step is a template over where its
// bytes go and where its fields come from (which is also who watches them),
// so that the decoder, whose fields are plain GetBits calls, pays nothing
// for the others.
#ifndef VORTANIX_DECODER_TOKEN_STEP_H_
#define VORTANIX_DECODER_TOKEN_STEP_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"

namespace vortanix {

// Reads one token's fields in stream order, `field(n)` returning the next n
// bits: the flag, then the literal byte, handed to on_literal(value), or the
// distance field and the length field, handed to on_match(distance_field,
// length_field). Returns what the one called returns. The widths are taken
// by reference and read only when a match needs them, as the decoder reads
// them from its state.
template <typename Field, typename Width, typename OnLiteral, typename OnMatch>
inline auto ReadToken(Field&& field, const Width& distance_bits, const Width& length_bits,
                      OnLiteral&& on_literal, OnMatch&& on_match) {
  if (field(1) != 0) return on_literal(field(8));
  const uint32_t distance_field = field(distance_bits);
  return on_match(distance_field, field(length_bits));
}

// A token's fields as the stream holds them.
struct TokenFields {
  bool Literal = true;
  uint32_t First = 0;   // the literal byte (its low 8 bits count), or the distance field
  uint32_t Second = 0;  // the length field of a match
};

// The layout alone, for walks that are no decode (a mutator's).
template <typename Field>
inline TokenFields ReadTokenFields(Field&& field, uint32_t distance_bits, uint32_t length_bits) {
  return ReadToken(
      field, distance_bits, length_bits,
      [](uint32_t value) {
        return TokenFields{true, value, 0};
      },
      [](uint32_t distance_field, uint32_t length_field) {
        return TokenFields{false, distance_field, length_field};
      });
}

// Fields straight from the reader.
struct ReaderFields {
  uint32_t operator()(DecoderState& state, ByteStream& image, uint32_t n) const {
    return GetBits(state, image, n);
  }
};

// How a step ended.
enum class TokenEnd { kContinue, kComplete, kOverrun };

// Decodes one token from `state`. `fields(state, image, n)` supplies each
// field (GetBits, or GetBits watched). `output` takes what the token yields:
//   Literal(out_pos, byte)            a literal at out_pos;
//   Match(out_pos, distance, count)   a match's `count` bytes at out_pos,
//                                     copied byte by byte from `distance`
//                                     back, its source checked to lie in the
//                                     output; Remaining is already lowered,
//                                     OutPos not yet moved.
// A match that takes Remaining below zero (as a signed number) is not copied:
// kOverrun, OutPos unchanged, and the caller says so. A source outside the
// output (distance 0, or beyond OutPos) throws ECorruptStream before any byte is
// written; what `fields` and `output` throw passes through.
template <typename Output, typename Fields = ReaderFields>
inline TokenEnd StepToken(DecoderState& state, ByteStream& image, Output& output,
                          Fields&& fields = {}) {
  const auto field = [&](uint32_t n) { return fields(state, image, n); };
  const auto literal = [&](uint32_t value) {
    output.Literal(state.OutPos, static_cast<uint8_t>(value));
    state.OutPos += 1;
    state.Remaining -= 1;
    return state.Remaining == 0 ? TokenEnd::kComplete : TokenEnd::kContinue;
  };
  const auto match = [&](uint32_t distance_field, uint32_t length_field) {
    const uint32_t distance = distance_field + 1;
    const uint32_t length = length_field + 2;
    state.Remaining -= length;
    if (static_cast<int32_t>(state.Remaining) < 0) return TokenEnd::kOverrun;
    // The copy runs while i < length, tested after each byte, so a length of
    // 0 still copies one byte.
    const uint32_t count = length == 0 ? 1 : length;
    // The source moves forward with the destination, so a copy whose first
    // byte is readable copies all of its bytes: one check covers the whole
    // match. Distance 0 names the byte about to be written, and a distance
    // beyond OutPos wraps past the end; distance - 1 (which wraps for 0) is
    // at or past OutPos for both.
    if (distance - 1 >= state.OutPos) throw ECorruptStream();
    output.Match(state.OutPos, distance, count);
    state.OutPos += count;
    return state.Remaining == 0 ? TokenEnd::kComplete : TokenEnd::kContinue;
  };
  return ReadToken(field, state.DistanceBits, state.LengthBits, literal, match);
}

// Steps from `state` until decoding ends: kComplete or kOverrun.
template <typename Output, typename Fields = ReaderFields>
inline TokenEnd StepTokens(DecoderState& state, ByteStream& image, Output& output,
                           Fields&& fields = {}) {
  TokenEnd end;
  do {
    end = StepToken(state, image, output, fields);
  } while (end == TokenEnd::kContinue);
  return end;
}

// An output that keeps no byte, for walks that follow a decode without
// producing it: it fails only where the decoder's own output must, on a
// match past the largest stream (EStreamError).
struct NoOutput {
  void Literal(uint32_t /*out_pos*/, uint8_t /*byte*/) {}
  void Match(uint32_t out_pos, uint32_t /*distance*/, uint32_t count) {
    if (int64_t{out_pos} + count > ByteStream::kMaxSize) throw EStreamError();
  }
};

}  // namespace vortanix

#endif  // VORTANIX_DECODER_TOKEN_STEP_H_

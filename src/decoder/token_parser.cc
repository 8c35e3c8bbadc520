#include "decoder/token_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "decoder/invariant.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vortanix {
namespace {

// The two words at `word` in stream order: the first in the low half.
inline uint64_t TwoWords(const uint8_t* word) {
  uint64_t pair;
  std::memcpy(&pair, word, sizeof(pair));
  return std::rotl(__builtin_bswap64(pair), 32);
}

// The stream from bit position `pos` on, least significant bit first; at
// least 33 bits of the result are valid.
inline uint64_t BitsFrom(const uint8_t* image, uint64_t pos) {
  return TwoWords(image + 4 * (pos >> 5)) >> (pos & 31);
}

__extension__ using Uint128 = unsigned __int128;

// As BitsFrom, from a window three words wide: all 64 bits are valid.
inline uint64_t WideBitsFrom(const uint8_t* image, uint64_t pos) {
  const uint8_t* const word = image + 4 * (pos >> 5);
  uint32_t third;
  std::memcpy(&third, word + 8, sizeof(third));
  // One double shift of the three words (used < 64 tells the compiler so).
  const Uint128 words = static_cast<Uint128>(__builtin_bswap32(third)) << 64 | TwoWords(word);
  return static_cast<uint64_t>(words >> (pos & 31));
}

// Within a word a field's bits run from low to high; a field that runs into
// the next word takes the r bits left in its first word as its high part. In
// stream order those r bits come first, so the field is its stream-order
// value turned right by r within its n bits. How far depends only on where
// the token starts: these tables, indexed by the bits already used of the
// token's first word, hold the turn for a field at a fixed offset in the
// token.
//
// The tables reach past one word, so that the later tokens read from one
// window (up to four of at most 16 bits) index them without reducing their
// offset.
constexpr uint32_t kTurnReach = 32 + 3 * 16;
struct FieldTurns {
  uint8_t right[kTurnReach];
  uint64_t twice;  // 2^n + 1: multiplied by it, a field sits twice side by side
  uint64_t mask;   // 2^n - 1
};

constexpr FieldTurns TurnsFor(uint32_t offset, uint32_t n) {
  FieldTurns turns{};
  turns.twice = (uint64_t{1} << n) + 1;
  turns.mask = (uint64_t{1} << n) - 1;
  for (uint32_t used = 0; used < kTurnReach; ++used) {
    const uint32_t r = (0u - (used + offset)) & 31;  // left in the field's first word
    turns.right[used] = static_cast<uint8_t>(r < n ? r : 0);
  }
  return turns;
}

// The field of `turns` whose stream-order bits are the low bits of
// `in_order`, for a token whose first word has `used` bits used.
inline uint32_t Turned(uint64_t in_order, const FieldTurns& turns, uint64_t used) {
  // Any n bits of the two copies (at most 48 bits for a 24-bit field) are a
  // rotation of the field.
  return static_cast<uint32_t>((((in_order & turns.mask) * turns.twice) >> turns.right[used]) &
                               turns.mask);
}

constexpr FieldTurns kLiteralTurns = TurnsFor(1, 8);

// What a token's flag (bit 0 of `bits`) selects, by conditional moves (the
// compiler would branch, and on these streams the flag is a coin toss; a
// branch measured a fifth slower on text and more on literal data, figures in
// the README): the bits it takes, and which of the two pointers moves on.
inline uint64_t StepByFlag(uint64_t bits, uint64_t match_bits, uint8_t*& literal,
                           Sequence*& sequence) {
  uint64_t step = match_bits;
  uint8_t* const next_literal = literal + 1;
  Sequence* const next_sequence = sequence + 1;
#if defined(__x86_64__)
  // One test for the three moves.
  asm("testb $1, %b[bits]\n\t"
      "cmovnzq %[nine], %[step]\n\t"
      "cmovnzq %[next_literal], %[literal]\n\t"
      "cmovzq %[next_sequence], %[sequence]"
      : [step] "+r"(step), [literal] "+r"(literal), [sequence] "+r"(sequence)
      : [bits] "r"(bits), [nine] "r"(uint64_t{9}), [next_literal] "r"(next_literal),
        [next_sequence] "r"(next_sequence)
      : "cc");
#else
  const bool is_literal = (bits & 1) != 0;
  if (is_literal) step = 9;
  literal = is_literal ? next_literal : literal;
  sequence = is_literal ? sequence : next_sequence;
#endif
  return step;
}

// The low 32 bits of a literal pointer, which a parse stores in place of a
// run's length: the difference of two is the number of literals between them.
inline uint32_t LiteralMark(const uint8_t* literal) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(literal));
}

}  // namespace

struct ParseWidths {
  FieldTurns distance;
  FieldTurns length;
  uint64_t length_shift;  // where the length field starts in a match
  uint64_t match_bits;
};

namespace {

// Where a parse writes, in locals: the byte stores of the loop may alias
// anything behind a pointer, which would then be reloaded after every store.
struct Out {
  Sequence* sequence;
  uint8_t* literal;
};

// Appends the token whose bits start at bit 0 of `bits`, at `used` bits into
// its first word, and returns how many bits it takes. Nothing branches on
// its kind: a literal's byte and a match's sequence are both stored, and
// only the pointers' steps tell which one stands. A sequence holds where its
// literals end (LiteralMark) until Finish turns that into their number,
// which spares the loop a count of its own.
// kNoLength: LengthBits is 0, so every match is 2 bytes long.
template <bool kNoLength = false>
inline uint64_t AppendToken(uint64_t bits, uint64_t used, const ParseWidths& w, Out& out) {
  *out.literal = std::rotr(static_cast<uint8_t>(bits >> 1), kLiteralTurns.right[used]);
  const uint32_t length = kNoLength ? 2 : Turned(bits >> w.length_shift, w.length, used) + 2;
  *out.sequence =
      Sequence{LiteralMark(out.literal), length, Turned(bits >> 1, w.distance, used) + 1};
  return StepByFlag(bits, w.match_bits, out.literal, out.sequence);
}

}  // namespace

ParseGeometry::ParseGeometry(const uint8_t* image, uint32_t distance_bits, uint32_t length_bits,
                             uint64_t last_start)
    : image_(image),
      distance_bits_(distance_bits),
      length_bits_(length_bits),
      last_start_(last_start),
      // Once per stretch: a parse goes on in many calls, down to a few
      // tokens each with the smallest chunks.
      turns_(std::make_shared<const ParseWidths>(
          ParseWidths{TurnsFor(1, distance_bits), TurnsFor(1 + distance_bits, length_bits),
                      1 + distance_bits, 1 + distance_bits + length_bits})) {
  VORTANIX_INVARIANT(distance_bits <= kParseMaxWidth && length_bits <= kParseMaxWidth);
}

uint32_t ParseGeometry::Grain() const {
  return std::gcd(9u, MatchBits());
}

uint32_t ParseGeometry::MinTokenBits() const {
  return std::min(9u, MatchBits());
}

ParsedChunk::ParsedChunk(uint32_t token_capacity, uint32_t mark_capacity)
    : token_capacity_(token_capacity),
      mark_capacity_(mark_capacity),
      // One sequence more than tokens for the closing literals, and each
      // buffer as much again as one token writes past its count.
      sequences_(std::make_unique_for_overwrite<Sequence[]>(token_capacity + 2)),
      literals_(std::make_unique_for_overwrite<uint8_t[]>(token_capacity + kLiteralSlop)),
      marks_(std::make_unique_for_overwrite<uint64_t[]>(mark_capacity)),
      out_before_(std::make_unique_for_overwrite<uint64_t[]>(mark_capacity)),
      need_before_(std::make_unique_for_overwrite<int64_t[]>(mark_capacity)) {}

void ParsedChunk::Start(uint64_t pos, bool speculative) {
  start_ = pos;
  pos_ = pos;
  produced_ = 0;
  need_ = INT64_MIN;
  sequence_count_ = 0;
  literal_count_ = 0;
  mark_count_ = 0;
  marked_sequences_ = 0;
  marking_ = speculative && mark_capacity_ > 0;
}

template <bool kWide>
void ParsedChunk::ParseMarked(const ParseGeometry& geometry, uint64_t end) {
  const ParseWidths& w = geometry.Turns();
  const uint8_t* const image = geometry.Image();
  Out out{sequences_.get() + sequence_count_, literals_.get() + literal_count_};
  uint64_t pos = pos_;
  while (pos < end && mark_count_ < mark_capacity_) {
    const uint64_t bits = kWide ? WideBitsFrom(image, pos) : BitsFrom(image, pos);
    marks_[mark_count_++] = pos << 1 | (bits & 1);
    pos += AppendToken(bits, pos & 31, w, out);
  }
  if (mark_count_ == mark_capacity_) marking_ = false;
  pos_ = pos;
  sequence_count_ = static_cast<uint32_t>(out.sequence - sequences_.get());
  literal_count_ = static_cast<uint32_t>(out.literal - literals_.get());
}

namespace {

// How many tokens one window of 64 valid bits serves: four while a match
// takes at most 16 bits (incompressible data packs so), two while it takes at
// most 32, else one.
enum class Shape { kOne, kTwo, kFour };

// The token loop of ParseRun: from `pos` to `end`. No path takes many
// literals from one wide window: what the encoder makes of incompressible
// data is short literal runs between 2-byte matches, so such a path gains
// nothing (figures in the README).
template <Shape kShape, bool kNoLength>
[[gnu::always_inline]] inline uint64_t ParseTokens(const uint8_t* image, const ParseWidths& w,
                                                   uint64_t pos, uint64_t end, Out& out_io) {
  constexpr int kPerWindow = kShape == Shape::kFour ? 4 : kShape == Shape::kTwo ? 2 : 1;
  Out out = out_io;
  while (pos < end) {
    // The next tokens' bits are ready as soon as each one's flag is.
    uint64_t bits = WideBitsFrom(image, pos);
    uint64_t used = pos & 31;
#pragma GCC unroll 4
    for (int k = 0; k < kPerWindow; ++k) {
      VORTANIX_INVARIANT(used < kTurnReach);
      const uint64_t step = AppendToken<kNoLength>(bits, used, w, out);
      pos += step;
      if (k + 1 < kPerWindow && pos >= end) break;
      bits >>= step;
      used += step;
    }
  }
  out_io = out;
  return pos;
}

template <Shape kShape, bool kNoLength>
uint64_t ParseTokensPlain(const uint8_t* image, const ParseWidths& w, uint64_t pos, uint64_t end,
                          Out& out) {
  return ParseTokens<kShape, kNoLength>(image, w, pos, end, out);
}

#if defined(__x86_64__)
// The same loop where the processor has BMI2 and MOVBE: its shifts take
// their count from any register, which frees the one that the others must
// use, and about a fifth of the loop's instructions with it; its loads swap
// the words' bytes as they load them.
template <Shape kShape, bool kNoLength>
[[gnu::target("bmi2,movbe")]] uint64_t ParseTokensBmi2(const uint8_t* image, const ParseWidths& w,
                                                       uint64_t pos, uint64_t end, Out& out) {
  return ParseTokens<kShape, kNoLength>(image, w, pos, end, out);
}

bool HasBmi2AndMovbe() {
  static const bool has = [] {
    // Not every compiler knows MOVBE as a feature of __builtin_cpu_supports.
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    const bool movbe = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_MOVBE) != 0;
    return movbe && __builtin_cpu_supports("bmi2");
  }();
  return has;
}
#endif

}  // namespace

void ParsedChunk::ParseRun(const ParseGeometry& geometry, uint64_t end) {
  using Loop = uint64_t (*)(const uint8_t*, const ParseWidths&, uint64_t, uint64_t, Out&);
#if defined(__x86_64__)
#define VORTANIX_LOOP(shape, no_length)                          \
  (HasBmi2AndMovbe() ? &ParseTokensBmi2<Shape::shape, no_length> \
                     : &ParseTokensPlain<Shape::shape, no_length>)
#else
#define VORTANIX_LOOP(shape, no_length) (&ParseTokensPlain<Shape::shape, no_length>)
#endif
  const uint32_t match_bits = geometry.MatchBits();
  const bool no_length = geometry.LengthBits() == 0;
  Loop loop;
  if (match_bits > 32) {
    loop = VORTANIX_LOOP(kOne, false);
  } else if (match_bits <= 16) {
    loop = no_length ? VORTANIX_LOOP(kFour, true) : VORTANIX_LOOP(kFour, false);
  } else {
    loop = no_length ? VORTANIX_LOOP(kTwo, true) : VORTANIX_LOOP(kTwo, false);
  }
#undef VORTANIX_LOOP
  const ParseWidths& w = geometry.Turns();
  Out out{sequences_.get() + sequence_count_, literals_.get() + literal_count_};
  pos_ = loop(geometry.Image(), w, pos_, end, out);
  sequence_count_ = static_cast<uint32_t>(out.sequence - sequences_.get());
  literal_count_ = static_cast<uint32_t>(out.literal - literals_.get());
}

void ParsedChunk::Parse(const ParseGeometry& geometry, uint64_t end) {
  VORTANIX_INVARIANT(end <= geometry.End());
  // A token fits the 33 bits that a window two words wide holds, or takes
  // one three words wide.
  if (marking_) {
    geometry.MatchBits() > 33 ? ParseMarked<true>(geometry, end)
                              : ParseMarked<false>(geometry, end);
  }
  ParseRun(geometry, end);
  VORTANIX_INVARIANT(sequence_count_ <= token_capacity_ && literal_count_ <= token_capacity_);
}

void ParsedChunk::Finish() {
  // Distance 0 and Length 0: the closing literals need no output.
  Sequence* const sequences = sequences_.get();
  const uint8_t* const literals = literals_.get();
  const uint32_t last_match_mark =
      sequence_count_ > 0 ? sequences[sequence_count_ - 1].Literals : LiteralMark(literals);
  if (LiteralMark(literals + literal_count_) != last_match_mark) {
    sequences[sequence_count_++] = Sequence{LiteralMark(literals + literal_count_), 0, 0};
  }
  // What the parse produces and needs, from its sequences: a pass over them
  // costs less than keeping both in the token loop. A mark's token lies in
  // its sequence's literals or is its match, so its Need is the largest over
  // that sequence and all after it. On the way, where each sequence's
  // literals end becomes their number.
  uint32_t literals_end = LiteralMark(literals);
  const auto count_literals = [&literals_end](Sequence& s) {
    const uint32_t end = s.Literals;
    s.Literals = end - literals_end;
    literals_end = end;
  };
  const uint32_t marked = mark_count_ > 0 ? Mark(mark_count_ - 1).Seq + 1 : 0;
  uint64_t out = 0;
  for (uint32_t i = 0; i < std::min(marked, sequence_count_); ++i) {
    out_before_[i] = out;
    count_literals(sequences[i]);
    out += sequences[i].Literals;
    need_before_[i] = static_cast<int64_t>(sequences[i].Distance) - static_cast<int64_t>(out);
    out += sequences[i].Length;
  }
  int64_t need = INT64_MIN;
  for (uint32_t i = std::min(marked, sequence_count_); i < sequence_count_; ++i) {
    count_literals(sequences[i]);
    out += sequences[i].Literals;
    need = std::max(need, static_cast<int64_t>(sequences[i].Distance) - static_cast<int64_t>(out));
    out += sequences[i].Length;
  }
  produced_ = out;
  need_ = need;
  for (uint32_t i = std::min(marked, sequence_count_); i-- > 0;) {
    need = std::max(need, need_before_[i]);
    need_before_[i] = need;
  }
  marked_sequences_ = std::min(marked, sequence_count_);
}

TokenMark ParsedChunk::Mark(uint32_t i) const {
  uint32_t literals = 0;
  uint32_t run = 0;
  for (uint32_t k = 0; k < i; ++k) {
    const uint32_t is_literal = static_cast<uint32_t>(marks_[k] & 1);
    literals += is_literal;
    run = is_literal != 0 ? run + 1 : 0;
  }
  TokenMark mark{MarkPos(i), 0, INT64_MIN, i - literals, run, literals};
  // Known once the parse is finished.
  if (mark.Seq < marked_sequences_) {
    mark.OutRel = out_before_[mark.Seq] + run;
    mark.Need = need_before_[mark.Seq];
  }
  return mark;
}

TokenMark ParsedChunk::FirstToken() const {
  if (mark_count_ > 0) return Mark(0);
  return TokenMark{start_, 0, need_, 0, 0, 0};
}

TrueRun TakeFrom(ParsedChunk& chunk, const TokenMark& meet, uint32_t out_pos, uint32_t remaining,
                 const ParseGeometry& geometry) {
  VORTANIX_INVARIANT(remaining >= 1);
  Sequence* const sequences = chunk.Sequences() + meet.Seq;
  const uint32_t count = chunk.SequenceCount() - meet.Seq;
  VORTANIX_INVARIANT(meet.Seq <= chunk.SequenceCount());
  if (count > 0) sequences[0].Literals -= meet.LitInSeq;
  TrueRun run{
      sequences,      count, chunk.Literals() + meet.LitIndex, chunk.Produced() - meet.OutRel,
      chunk.EndPos(), false};
  // Every match from `meet` on finds its source, and every token leaves
  // Remaining at least 1: the whole rest of the parse is the true parse.
  if (meet.Need <= int64_t{out_pos} - static_cast<int64_t>(meet.OutRel) &&
      run.Produced < remaining) {
    return run;
  }
  // Some token ends the fast path: find the first.
  uint64_t pos = meet.Pos;
  uint32_t out = out_pos;
  uint32_t left = remaining;
  for (uint32_t i = 0; i < count; ++i) {
    Sequence& s = sequences[i];
    if (s.Literals >= left) {
      // The literal that takes Remaining to 0 is left to the step-by-step
      // decoder.
      s = Sequence{left - 1, 0, 0};
      return TrueRun{sequences,
                     i + 1,
                     run.Literals,
                     uint64_t{out + s.Literals} - out_pos,
                     pos + 9 * uint64_t{s.Literals},
                     true};
    }
    out += s.Literals;
    left -= s.Literals;
    pos += 9 * uint64_t{s.Literals};
    if (s.Length == 0) continue;
    if (s.Distance > out || s.Length >= left) {
      s = Sequence{s.Literals, 0, 0};
      return TrueRun{sequences, i + 1, run.Literals, uint64_t{out} - out_pos, pos, true};
    }
    out += s.Length;
    left -= s.Length;
    pos += geometry.MatchBits();
  }
  VORTANIX_INVARIANT(false);  // the summary said that some token ends it
  return run;
}

}  // namespace vortanix

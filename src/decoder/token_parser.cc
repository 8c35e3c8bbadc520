#include "decoder/token_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "decoder/invariant.h"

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

// As BitsFrom, from a window three words wide: all 64 bits are valid.
inline uint64_t WideBitsFrom(const uint8_t* image, uint64_t pos) {
  const uint8_t* const word = image + 4 * (pos >> 5);
  const uint64_t used = pos & 31;
  uint32_t third;
  std::memcpy(&third, word + 8, sizeof(third));
  // Two shifts, so that nothing of the third word shows at used == 0.
  return TwoWords(word) >> used | (uint64_t{__builtin_bswap32(third)} << 32) << (32 - used);
}

// Within a word a field's bits run from low to high; a field that runs into
// the next word takes the r bits left in its first word as its high part. In
// stream order those r bits come first, so the field is its stream-order
// value turned right by r within its n bits. How far depends only on where
// the token starts: these tables, indexed by the bits already used of the
// token's first word, hold the turn for a field at a fixed offset in the
// token.
struct FieldTurns {
  uint8_t right[32];
  uint64_t twice;  // 2^n + 1: multiplied by it, a field sits twice side by side
  uint64_t mask;   // 2^n - 1
};

constexpr FieldTurns TurnsFor(uint32_t offset, uint32_t n) {
  FieldTurns turns{};
  turns.twice = (uint64_t{1} << n) + 1;
  turns.mask = (uint64_t{1} << n) - 1;
  for (uint32_t used = 0; used < 32; ++used) {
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

// Incompressible data is a long run of literals: ten of them, 90 bits, are
// read from one 128-bit window once their ten flags are seen to be set.
constexpr uint32_t kRunLiterals = 10;
constexpr uint64_t kRunBits = uint64_t{9} * kRunLiterals;
// Runs are tried only this far into a run of literals, so that on mixed data
// the test costs no mispredictions.
constexpr uint32_t kRunStreak = 16;
__extension__ typedef unsigned __int128 Bits128;  // g++ and clang both have it

constexpr Bits128 RunFlags() {
  Bits128 flags = 0;
  for (uint32_t i = 0; i < kRunLiterals; ++i) flags |= Bits128{1} << (9 * i);
  return flags;
}
constexpr Bits128 kRunFlags = RunFlags();

// For a run whose first flag sits at in-word offset u, how far literal i must
// be turned: the same for every run that starts at u.
struct RunTurns {
  uint8_t turn[32][kRunLiterals];
};
constexpr RunTurns MakeRunTurns() {
  RunTurns t{};
  for (uint32_t u = 0; u < 32; ++u) {
    for (uint32_t i = 0; i < kRunLiterals; ++i) {
      t.turn[u][i] = kLiteralTurns.right[(u + 9 * i) & 31];
    }
  }
  return t;
}
constexpr RunTurns kRunTurns = MakeRunTurns();

// The stream from `pos` on; at least 97 bits of the result are valid.
inline Bits128 Bits128From(const uint8_t* image, uint64_t pos) {
  uint64_t first, second;
  std::memcpy(&first, image + 4 * (pos >> 5), sizeof(first));
  std::memcpy(&second, image + 4 * (pos >> 5) + 8, sizeof(second));
  const Bits128 words = Bits128{std::rotl(__builtin_bswap64(second), 32)} << 64 |
                        std::rotl(__builtin_bswap64(first), 32);
  return words >> (pos & 31);
}

// `if_set` when bit 0 of `flags` is set, else `if_clear`, by a conditional
// move: the compiler would branch, and on these streams the flag is a coin
// toss.
inline uint64_t SelectByFlag(uint64_t flags, uint64_t if_set, uint64_t if_clear) {
#if defined(__x86_64__)
  asm("testb $1, %b[flags]\n\tcmovnzq %[if_set], %[result]"
      : [result] "+r"(if_clear)
      : [if_set] "r"(if_set), [flags] "r"(flags)
      : "cc");
  return if_clear;
#else
  return (flags & 1) != 0 ? if_set : if_clear;
#endif
}

// What a parse carries from token to token, in locals: the byte stores of the
// loop may alias anything behind a pointer, which would then be reloaded
// after every store.
struct Cursor {
  uint64_t pos;
  uint64_t produced;
  int64_t need;
  uint32_t sequences;
  uint32_t literals;
  uint32_t run;
  uint32_t tokens;
};

struct Widths {
  FieldTurns distance;
  FieldTurns length;
  uint32_t distance_bits;
  uint32_t match_bits;
};

// Reads the token at c.pos and appends it, without a branch on its kind:
// a literal's byte is stored and a match's sequence is stored, both always,
// and only the counts tell which one stands. Returns Distance - OutRel of a
// match, and -OutRel for a literal (which needs no output).
template <bool kWide>
inline int64_t AppendToken(const uint8_t* image, const Widths& w, Cursor& c, Sequence* sequences,
                           uint8_t* literals) {
  const uint64_t used = c.pos & 31;
  const uint64_t bits = kWide ? WideBitsFrom(image, c.pos) : BitsFrom(image, c.pos);
  const uint32_t is_literal = static_cast<uint32_t>(bits & 1);
  const uint32_t literal_mask = 0u - is_literal;  // all ones: literal
  const uint8_t literal = std::rotr(static_cast<uint8_t>(bits >> 1), kLiteralTurns.right[used]);
  const uint32_t distance = Turned(bits >> 1, w.distance, used) + 1;
  const uint32_t length = Turned(bits >> (1 + w.distance_bits), w.length, used) + 2;
  literals[c.literals] = literal;
  sequences[c.sequences] = Sequence{c.run, length, distance};
  c.literals += is_literal;
  c.sequences += 1 - is_literal;
  c.run = (c.run + 1) & literal_mask;
  const int64_t need = static_cast<int64_t>(distance & ~literal_mask) - static_cast<int64_t>(c.produced);
  c.produced += length + ((1 - length) & literal_mask);
  c.pos += SelectByFlag(bits, 9, w.match_bits);
  c.tokens += 1;
  return need;
}

Widths WidthsOf(const ParseGeometry& geometry) {
  return Widths{TurnsFor(1, geometry.DistanceBits()),
                TurnsFor(1 + geometry.DistanceBits(), geometry.LengthBits()),
                geometry.DistanceBits(), geometry.MatchBits()};
}

}  // namespace

ParseGeometry::ParseGeometry(const uint8_t* image, uint32_t distance_bits, uint32_t length_bits,
                             uint64_t last_start)
    : image_(image),
      distance_bits_(distance_bits),
      length_bits_(length_bits),
      last_start_(last_start) {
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
      marks_(std::make_unique_for_overwrite<TokenMark[]>(mark_capacity)) {}

void ParsedChunk::Start(uint64_t pos, bool speculative) {
  start_ = pos;
  pos_ = pos;
  produced_ = 0;
  need_ = INT64_MIN;
  sequence_count_ = 0;
  literal_count_ = 0;
  run_ = 0;
  tokens_ = 0;
  mark_count_ = 0;
  marking_ = speculative && mark_capacity_ > 0;
  all_marked_ = true;
}

template <bool kWide>
void ParsedChunk::ParseMarked(const ParseGeometry& geometry, uint64_t end) {
  const Widths w = WidthsOf(geometry);
  Cursor c{pos_, produced_, need_, sequence_count_, literal_count_, run_, tokens_};
  while (c.pos < end && mark_count_ < mark_capacity_) {
    TokenMark& mark = marks_[mark_count_++];
    mark.Pos = c.pos;
    mark.OutRel = c.produced;
    mark.Seq = c.sequences;
    mark.LitInSeq = c.run;
    mark.LitIndex = c.literals;
    mark.Need = AppendToken<kWide>(geometry.Image(), w, c, sequences_.get(), literals_.get());
  }
  if (mark_count_ == mark_capacity_) {
    marking_ = false;
    all_marked_ = false;
  }
  pos_ = c.pos;
  produced_ = c.produced;
  sequence_count_ = c.sequences;
  literal_count_ = c.literals;
  run_ = c.run;
  tokens_ = c.tokens;
}

template <bool kWide>
void ParsedChunk::ParseRun(const ParseGeometry& geometry, uint64_t end) {
  const Widths w = WidthsOf(geometry);
  const uint8_t* const image = geometry.Image();
  Sequence* const sequences = sequences_.get();
  uint8_t* const literals = literals_.get();
  Cursor c{pos_, produced_, need_, sequence_count_, literal_count_, run_, tokens_};
  while (c.pos < end) {
    if (c.run >= kRunStreak && c.pos + kRunBits <= end) {
      const Bits128 run = Bits128From(image, c.pos);
      if ((run & kRunFlags) == kRunFlags) {
        const uint8_t* const turns = kRunTurns.turn[c.pos & 31];
        for (uint32_t i = 0; i < kRunLiterals; ++i) {
          literals[c.literals + i] = std::rotr(static_cast<uint8_t>(run >> (9 * i + 1)), turns[i]);
        }
        c.literals += kRunLiterals;
        c.run += kRunLiterals;
        c.produced += kRunLiterals;
        c.tokens += kRunLiterals;
        c.pos += kRunBits;
        continue;
      }
    }
    c.need = std::max(c.need, AppendToken<kWide>(image, w, c, sequences, literals));
  }
  pos_ = c.pos;
  produced_ = c.produced;
  need_ = c.need;
  sequence_count_ = c.sequences;
  literal_count_ = c.literals;
  run_ = c.run;
  tokens_ = c.tokens;
}

void ParsedChunk::Parse(const ParseGeometry& geometry, uint64_t end) {
  VORTANIX_INVARIANT(end <= geometry.End());
  // A whole token fits the 33 bits that a window two words wide holds, or
  // takes one three words wide.
  const bool wide = geometry.MatchBits() > 33;
  if (marking_) wide ? ParseMarked<true>(geometry, end) : ParseMarked<false>(geometry, end);
  wide ? ParseRun<true>(geometry, end) : ParseRun<false>(geometry, end);
  VORTANIX_INVARIANT(tokens_ <= token_capacity_);
}

void ParsedChunk::Finish() {
  if (run_ != 0) sequences_[sequence_count_++] = Sequence{run_, 0, 0};
  run_ = 0;
  int64_t need = need_;
  for (uint32_t i = mark_count_; i-- > 0;) {
    need = std::max(need, marks_[i].Need);
    marks_[i].Need = need;
  }
}

TokenMark ParsedChunk::FirstToken() const {
  if (mark_count_ > 0) return marks_[0];
  return TokenMark{start_, 0, need_, 0, 0, 0};
}

TrueRun TakeFrom(ParsedChunk& chunk, const TokenMark& meet, uint32_t out_pos, uint32_t remaining,
                 const ParseGeometry& geometry) {
  VORTANIX_INVARIANT(remaining >= 1);
  Sequence* const sequences = chunk.Sequences() + meet.Seq;
  const uint32_t count = chunk.SequenceCount() - meet.Seq;
  VORTANIX_INVARIANT(meet.Seq <= chunk.SequenceCount());
  if (count > 0) sequences[0].Literals -= meet.LitInSeq;
  TrueRun run{sequences, count, chunk.Literals() + meet.LitIndex, chunk.Produced() - meet.OutRel,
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
      s.Literals = left - 1;
      s.Length = 0;
      return TrueRun{sequences, i + 1, run.Literals, uint64_t{out + s.Literals} - out_pos,
                     pos + 9 * uint64_t{s.Literals}, true};
    }
    out += s.Literals;
    left -= s.Literals;
    pos += 9 * uint64_t{s.Literals};
    if (s.Length == 0) continue;
    if (s.Distance > out || s.Length >= left) {
      s.Length = 0;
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

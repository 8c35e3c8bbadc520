#include "decoder/token_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/match_copy.h"

namespace vortanix {
namespace {

// ---------------------------------------------------------------------------
// The step-by-step decoder: one token exactly as the format defines it, every
// field through GetBits and every byte through the output stream's checks.
// ---------------------------------------------------------------------------

enum class Step { kContinue, kComplete, kOverrun };

void WriteLiteral(DecoderState& state, ByteStream& output, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  output.SetPosition(state.OutPos);
  output.Write(&byte, 1);
  state.OutPos += 1;
  state.Remaining -= 1;
}

// Copies one match that has passed the overrun test. The copy loop runs while
// i < length, tested after each byte, so a length of 0 still copies one byte.
void CopyMatch(DecoderState& state, ByteStream& output, uint32_t distance, uint32_t length) {
  const uint32_t out_pos = state.OutPos;
  const uint32_t count = length == 0 ? 1 : length;
  // The source moves forward with the destination, so a copy whose first byte
  // is readable copies all of its bytes: one check covers the whole match.
  // Distance 0 names the byte about to be written, and a distance beyond
  // OutPos wraps past the end.
  if (distance == 0 || distance > out_pos) throw EReadError();
  const int64_t end = int64_t{out_pos} + count;
  if (end > ByteStream::kMaxSize) throw EStreamError();
  output.SetSize(end);
  uint8_t* const out = output.Data();
  // Byte by byte, each read after the write before it: overlapping matches
  // repeat their last `distance` bytes. A long match, which the fast loop
  // leaves here when it ends the output or meets a block crossing, takes the
  // block moves that give the same bytes and write nothing past its end.
  if (count >= kLongMatch) {
    CopyLong(out + out_pos, distance, count);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[out_pos + i] = out[out_pos + i - distance];
  }
  state.OutPos = out_pos + count;
}

Step DecodeOneToken(DecoderState& state, ByteStream& image, ByteStream& output, Console& console) {
  if (GetBits(state, image, 1) != 0) {
    WriteLiteral(state, output, GetBits(state, image, 8));
  } else {
    const uint32_t distance = GetBits(state, image, state.DistanceBits) + 1;
    const uint32_t length = GetBits(state, image, state.LengthBits) + 2;
    state.Remaining -= length;
    if (static_cast<int32_t>(state.Remaining) < 0) {
      console.WriteConsoleLine(kOverrunDiagnostic);
      console.WaitForEnter();
      return Step::kOverrun;
    }
    CopyMatch(state, output, distance, length);
  }
  return state.Remaining == 0 ? Step::kComplete : Step::kContinue;
}

// ---------------------------------------------------------------------------
// The fast loop. Inside one 32 KiB block the words are consecutive, so the
// reader's state is a single bit position and fields are cut straight out of
// the image; outside the block (crossings, the wrap, the spent budget) and at
// every other edge the step-by-step decoder takes over.
// ---------------------------------------------------------------------------

// Widths up to this are handled; wider fields bring the shift rule's corner
// cases and go step by step.
constexpr uint32_t kFastMaxWidth = 24;
constexpr uint64_t kMaxTokenBits = 1 + 2 * kFastMaxWidth;
// Length fields up to this wide give lengths of at least 2 without wrapping.
constexpr uint32_t kObservableLengthBits = 30;
// Matches up to this long, from at least this far back, and literals are
// all one chunk copy of this size.
constexpr uint32_t kShortMatch = 32;

uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof(w));
  return ByteSwap32(w);
}

// The two words at `word` in stream order: the first in the low half.
inline uint64_t TwoWords(const uint8_t* word) {
  uint64_t pair;
  std::memcpy(&pair, word, sizeof(pair));
  return std::rotl(__builtin_bswap64(pair), 32);
}

// The stream from bit position `pos` of a block on, least significant bit
// first; at least 33 bits of the result are valid.
inline uint64_t BitsFrom(const uint8_t* block, uint64_t pos) {
  return TwoWords(block + 4 * (pos >> 5)) >> (pos & 31);
}

// As BitsFrom, from a window three words wide: all 64 bits are valid.
inline uint64_t WideBitsFrom(const uint8_t* block, uint64_t pos) {
  const uint8_t* const word = block + 4 * (pos >> 5);
  const uint64_t used = pos & 31;
  // Two shifts, so that nothing of the third word shows at used == 0.
  return TwoWords(word) >> used | (uint64_t{LoadWord(word + 8)} << 32) << (32 - used);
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
};

constexpr FieldTurns TurnsFor(uint32_t offset, uint32_t n) {
  FieldTurns turns{};
  turns.twice = (uint64_t{1} << n) + 1;
  for (uint32_t used = 0; used < 32; ++used) {
    const uint32_t r = (0u - (used + offset)) & 31;  // left in the field's first word
    const uint32_t turn = r < n ? r : 0;
    turns.right[used] = static_cast<uint8_t>(turn);
  }
  return turns;
}

// The n-bit field `in_order` (nothing above it) turned right by `turn`;
// `twice` and `mask` are 2^n + 1 and 2^n - 1.
inline uint64_t TurnField(uint64_t in_order, uint64_t twice, uint32_t turn, uint64_t mask) {
  // Any n bits of the two copies (at most 48 bits for a 24-bit field) are a
  // rotation of the field.
  return ((in_order * twice) >> turn) & mask;
}

inline uint32_t Turned(uint64_t in_order, const FieldTurns& turns, uint64_t used, uint64_t mask) {
  return static_cast<uint32_t>(TurnField(in_order, turns.twice, turns.right[used], mask));
}

constexpr FieldTurns kLiteralTurns = TurnsFor(1, 8);

// Incompressible data is a long run of literals: ten of them, 90 bits, are
// decoded from one 128-bit window once their ten flags are seen to be set.
constexpr uint32_t kRunLiterals = 10;
constexpr uint64_t kRunBits = uint64_t{9} * kRunLiterals;
constexpr uint32_t kRunStreak = 16;
__extension__ typedef unsigned __int128 Bits128;  // g++ and clang both have it

constexpr Bits128 RunFlags() {
  Bits128 flags = 0;
  for (uint32_t i = 0; i < kRunLiterals; ++i) flags |= Bits128{1} << (9 * i);
  return flags;
}
constexpr Bits128 kRunFlags = RunFlags();

// For a run whose first flag sits at in-word offset u, how far literal i must
// be turned (see FieldTurns): the same for every run that starts at u.
struct RunTurns {
  uint8_t turn[32][kRunLiterals];
};
constexpr RunTurns MakeRunTurns() {
  RunTurns t{};
  for (uint32_t u = 0; u < 32; ++u) {
    // Literal i is the token that starts 9 i bits after the run's first.
    for (uint32_t i = 0; i < kRunLiterals; ++i)
      t.turn[u][i] = kLiteralTurns.right[(u + 9 * i) & 31];
  }
  return t;
}
constexpr RunTurns kRunTurns = MakeRunTurns();

// The stream from `pos` on; at least 97 bits of the result are valid.
inline Bits128 Bits128From(const uint8_t* block, uint64_t pos) {
  uint64_t first, second;
  std::memcpy(&first, block + 4 * (pos >> 5), sizeof(first));
  std::memcpy(&second, block + 4 * (pos >> 5) + 8, sizeof(second));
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

// How wide the tokens are, which decides how the loop reads them.
enum class Shape {
  // LengthBits 0 and a match of at most 16 bits: every match is 2 bytes long,
  // and four tokens fit in a window three words wide. Incompressible data
  // packs like this.
  kShortMatches,
  // A whole token fits in the 33 bits that a window two words wide
  // guarantees.
  kNarrow,
  // A longer token takes a window three words wide.
  kWide,
};
constexpr uint32_t kShortMatchMaxBits = 16;
// Such tokens go in groups of four: at most 64 bits and 8 bytes.
constexpr uint32_t kGroupTokens = 4;
constexpr uint64_t kGroupBits = uint64_t{kGroupTokens} * kShortMatchMaxBits;
constexpr uint32_t kGroupBytes = kGroupTokens * 2;

// The literal's and the distance field's turns of a token at LengthBits 0,
// indexed by the bits already used of its group's first word plus those of
// the group's tokens before it, unreduced, to spare a mask per token.
struct ShortTurns {
  static constexpr uint32_t kReach = 32 + kGroupBits;
  uint8_t literal[kReach];
  uint8_t distance[kReach];
  uint64_t distance_twice;
};

ShortTurns ShortTurnsFor(const FieldTurns& distance_turns) {
  ShortTurns turns{};
  for (uint32_t used = 0; used < ShortTurns::kReach; ++used) {
    turns.literal[used] = kLiteralTurns.right[used & 31];
    turns.distance[used] = distance_turns.right[used & 31];
  }
  turns.distance_twice = distance_turns.twice;
  return turns;
}

// Runs `groups` groups of kGroupTokens tokens at LengthBits 0
// (Shape::kShortMatches) from bit `pos` of `block` on, each group within the
// bounds that RunFastLoop has checked, with OutPos at least 2^DistanceBits:
// every source lies in the output. Nothing branches on a token's kind. Every
// token writes its literal byte, then copies two bytes from `distance` back,
// one at a time so that distance 1 repeats the byte just written: a match
// over the literal, a literal after it. A literal's distance field is the
// bits of its byte, which still name a byte of the output.
void RunShortMatches(const uint8_t* const block, uint64_t& pos_io, uint8_t*& dst_io,
                     uint64_t groups, uint32_t distance_bits, const ShortTurns& short_turns) {
  // In locals: the byte stores below may alias anything behind a reference,
  // which would then be reloaded after every store.
  uint64_t pos = pos_io;
  uint8_t* dst = dst_io;
  const ShortTurns turns = short_turns;
  const uint64_t distance_mask = (uint64_t{1} << distance_bits) - 1;
  const uint32_t match_bits = 1 + distance_bits;
  for (; groups != 0; --groups) {
    // A group takes at most 64 bits: the window is three words wide.
    uint64_t used = pos & 31;
    uint64_t bits = WideBitsFrom(block, pos);
#pragma GCC unroll 4
    for (uint32_t k = 0; k < kGroupTokens; ++k) {
      const uint64_t is_literal = bits & 1;
      const uint64_t fields = bits >> 1;
      const uint64_t distance_field = TurnField(fields & distance_mask, turns.distance_twice,
                                                turns.distance[used], distance_mask);
      const uint8_t* const src = dst - 1 - distance_field;
      dst[0] = std::rotr(static_cast<uint8_t>(fields), turns.literal[used]);
      dst[is_literal] = src[0];
      dst[is_literal + 1] = src[1];
      dst += 2 - is_literal;
      // Both successors are ready before the flag is, so that the flag's
      // path to the next token is one select.
      const uint64_t next_if_literal = bits >> 9;
      const uint64_t next_if_match = bits >> match_bits;
      used = SelectByFlag(bits, used + 9, used + match_bits);
      bits = SelectByFlag(bits, next_if_literal, next_if_match);
    }
    pos += used - (pos & 31);
  }
  pos_io = pos;
  dst_io = dst;
}

// Runs tokens while every bound below holds, then stores the reader's and the
// decoder's position back into `state` exactly as the step-by-step decoder
// would have left them. Returns without decoding when a bound fails at once.
//
// kShape: how the widths let the loop read (see Shape).
// report_at: an output position after which a long match returns early, so
// that the caller can report progress.
template <Shape kShape>
void RunFastLoop(DecoderState& state, ByteStream& image, ByteStream& output, uint32_t report_at) {
  const uint32_t distance_bits = state.DistanceBits;
  const uint32_t length_bits = state.LengthBits;
  if (distance_bits > kFastMaxWidth || length_bits > kFastMaxWidth) return;
  const uint64_t distance_mask = (uint64_t{1} << distance_bits) - 1;
  const uint64_t length_mask = (uint64_t{1} << length_bits) - 1;
  const uint32_t match_bits = 1 + distance_bits + length_bits;
  // An offset of 0 with no budget is the stop test's ground.
  if (state.BlockOffset == 0 && state.BlockBudget == 0) return;
  if (state.BlockOffset % 4 != 0 || state.BlockOffset >= kBlockSize - 4) return;
  const int64_t block_start = state.BlockBase;
  const int64_t in_image = int64_t{image.Size()} - block_start;
  if (in_image < int64_t{state.BlockOffset} + 8) return;

  // Bounds, in bits from the block start. A token may not take bits of the
  // block's last word, whose fetch crosses the block, nor of a word beyond the
  // image; and its loads, which reach at most 16 bytes past its start, must
  // stay inside the image.
  const int64_t consumable = 8 * std::min<int64_t>(kBlockSize - 4, in_image & ~int64_t{3});
  const int64_t loadable = 8 * in_image - 128;
  const int64_t start_limit = std::min(consumable, loadable) - static_cast<int64_t>(kMaxTokenBits);
  if (start_limit < 0) return;
  // A group of short tokens starts at most here.
  const int64_t group_limit = std::min(consumable, loadable) - static_cast<int64_t>(kGroupBits);
  // A run of literals reads 16 bytes and consumes kRunBits.
  const int64_t run_limit =
      std::min(consumable - static_cast<int64_t>(kRunBits), 8 * in_image - 128 - 32);
  const uint8_t* const block = image.Data() + block_start;

  // The held bits must be the rest of the word before BlockOffset, so that
  // one bit position describes the reader. After a crossing they come from
  // the previous block, and the step-by-step decoder reads on until the next
  // fetch.
  const uint32_t held = state.BitsLeft;
  if (held > 31) return;
  if (held == 0 ? state.BitBuffer != 0
                : state.BlockOffset < 4 || ShiftRight32(LoadWord(block + state.BlockOffset - 4),
                                                        32 - held) != state.BitBuffer) {
    return;
  }
  uint64_t pos = uint64_t{state.BlockOffset} * 8 - held;

  // Output room: reserved up front for everything still expected plus the
  // copy slop. Within the loop OutPos + Remaining is constant (no length-0
  // match at these widths), so one check covers every token; and the loop
  // stays more than a chunk short of the end, so that no short token can end
  // the decode or overrun.
  // Checked in 64 bits: a wrapped Remaining near 2^32 must fail the check, not
  // wrap the end back into the output.
  uint32_t out_pos = state.OutPos;
  if (static_cast<int64_t>(out_pos) != output.Size() ||
      int64_t{out_pos} + state.Remaining + kCopySlop > output.Capacity()) {
    return;
  }
  const uint32_t out_end = out_pos + state.Remaining;
  // A literal's chunk copy reads from the output's second byte on.
  if (out_pos <= kShortMatch || state.Remaining <= kShortMatch) return;
  const uint32_t out_limit = out_end - kShortMatch - 1;
  uint8_t* const out = output.Data();
  const bool streamed = out_end >= StreamOutputSize();
  // Built only once every bound holds: between fast stretches the
  // step-by-step decoder may come back here after every token.
  const FieldTurns distance_turns = TurnsFor(1, distance_bits);
  const FieldTurns length_turns = TurnsFor(1 + distance_bits, length_bits);
  ShortTurns short_turns;
  if constexpr (kShape == Shape::kShortMatches) short_turns = ShortTurnsFor(distance_turns);

  // Literals in a row so far. Runs are tried only after a long streak, so
  // that on mixed data the test for one costs no mispredictions.
  uint32_t literal_streak = 0;
  bool handed_back = false;
  while (!handed_back && pos <= static_cast<uint64_t>(start_limit) && out_pos <= out_limit) {
    if constexpr (kShape == Shape::kShortMatches) {
      if (out_pos > distance_mask && static_cast<int64_t>(pos) <= group_limit) {
        const uint64_t groups = std::min((static_cast<uint64_t>(group_limit) - pos) / kGroupBits,
                                         uint64_t{(out_limit - out_pos) / kGroupBytes}) +
                                1;
        uint8_t* dst = out + out_pos;
        RunShortMatches(block, pos, dst, groups, distance_bits, short_turns);
        out_pos = static_cast<uint32_t>(dst - out);
        continue;
      }
    }
    // A step takes at most kRunBits bits and, but for a long match, which
    // ends the batch, at most kShortMatch bytes: the bounds hold for this many
    // steps without being tested.
    static_assert(kRunBits >= kMaxTokenBits && kRunLiterals <= kShortMatch);
    uint64_t steps = std::min((static_cast<uint64_t>(start_limit) - pos) / kRunBits,
                              uint64_t{(out_limit - out_pos) / kShortMatch}) +
                     1;
    for (; steps != 0; --steps) {
      if (literal_streak >= kRunStreak && static_cast<int64_t>(pos) <= run_limit) {
        const Bits128 run = Bits128From(block, pos);
        if ((run & kRunFlags) == kRunFlags) {
          const uint8_t* const turns = kRunTurns.turn[pos & 31];
          for (uint32_t i = 0; i < kRunLiterals; ++i) {
            out[out_pos + i] = std::rotr(static_cast<uint8_t>(run >> (9 * i + 1)), turns[i]);
          }
          out_pos += kRunLiterals;
          pos += kRunBits;
          continue;
        }
      }
      // Literals and short matches from at least kShortMatch bytes back take one
      // path without a branch on the token's kind, since on mixed data that
      // branch is a coin toss: both write one byte and copy a kShortMatch-byte
      // chunk, a match over that byte from its source, a literal after it from
      // the output's start (bytes that later tokens overwrite).
      const uint64_t used = pos & 31;
      const uint64_t bits =
          kShape == Shape::kNarrow ? BitsFrom(block, pos) : WideBitsFrom(block, pos);
      const uint32_t is_literal = static_cast<uint32_t>(bits & 1);
      const uint32_t literal_mask = 0u - is_literal;  // all ones: literal
      const uint8_t literal = std::rotr(static_cast<uint8_t>(bits >> 1), kLiteralTurns.right[used]);
      const uint32_t distance =
          Turned((bits >> 1) & distance_mask, distance_turns, used, distance_mask) + 1;
      const uint32_t length =
          Turned((bits >> (1 + distance_bits)) & length_mask, length_turns, used, length_mask) + 2;
      const uint32_t produced = length + ((1 - length) & literal_mask);
      const uint32_t back = distance + ((out_pos - distance) & literal_mask);
      literal_streak = (literal_streak + 1) & literal_mask;
      // One unsigned test each: what is produced must fit one chunk, and the
      // source must lie in the output and at least a chunk back.
      if ((produced > kShortMatch) | (back - kShortMatch > out_pos - kShortMatch)) {
        // A match as long as what is left, or from outside the output, is left
        // unconsumed to the step-by-step decoder.
        if (length >= out_end - out_pos || distance > out_pos) {
          handed_back = true;
          break;
        }
        CopyChunked(out + out_pos, distance, length, streamed);
        out_pos += length;
        pos += match_bits;
        // Long matches race ahead: they hand back in time for the next report.
        handed_back = out_pos >= report_at;
        break;
      }
      uint8_t* const dst = out + out_pos;
      dst[0] = literal;
      std::memcpy(dst + is_literal, dst - back + is_literal, kShortMatch);
      out_pos += produced;
      pos += SelectByFlag(bits, 9, match_bits);
    }
  }
  const uint32_t remaining = out_end - out_pos;

  state.OutPos = out_pos;
  state.Remaining = remaining;
  output.SetSize(out_pos);
  // The reader as GetBits leaves it: a word is fetched only when a field
  // needs a bit of it, so at a word boundary nothing is held.
  const uint32_t used = static_cast<uint32_t>(pos & 31);
  if (used == 0) {
    state.BitsLeft = 0;
    state.BitBuffer = 0;
    state.BlockOffset = static_cast<uint32_t>(pos / 8);
  } else {
    const uint64_t word = pos >> 5;
    state.BitsLeft = static_cast<uint8_t>(32 - used);
    state.BitBuffer = LoadWord(block + 4 * word) >> used;
    state.BlockOffset = static_cast<uint32_t>(4 * (word + 1));
  }
}

}  // namespace

DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output, Console& console,
                       DecodePath path, OutputObserver* observer) {
  // The whole output is usually known up front: reserving it once spares the
  // per-byte growth and gives the fast loop its room. A wrapped or crafted
  // Remaining grows the output as it goes.
  const bool size_known = state.Remaining <= kMaxDecompressedSize;
  if (size_known) output.Reserve(int64_t{state.OutPos} + state.Remaining + kCopySlop);
  // Every match then takes at least 2 from Remaining, so the output never
  // outgrows the reserve and the observer's view of it stays valid.
  if (!size_known || state.LengthBits > kObservableLengthBits) observer = nullptr;
  uint32_t next_report = state.OutPos;
  for (;;) {
    if (observer != nullptr && state.OutPos >= next_report) {
      observer->OutputFinal(output.Data(), static_cast<int32_t>(state.OutPos), output.Capacity());
      next_report = state.OutPos + static_cast<uint32_t>(kObserverStep);
    }
    if (path == DecodePath::kFast) {
      const uint32_t report_at = observer != nullptr ? next_report : UINT32_MAX;
      const uint32_t match_bits = uint32_t{state.DistanceBits} + state.LengthBits + 1;
      if (state.LengthBits == 0 && match_bits <= kShortMatchMaxBits) {
        RunFastLoop<Shape::kShortMatches>(state, image, output, report_at);
      } else if (match_bits <= 33) {
        RunFastLoop<Shape::kNarrow>(state, image, output, report_at);
      } else {
        RunFastLoop<Shape::kWide>(state, image, output, report_at);
      }
    }
    switch (DecodeOneToken(state, image, output, console)) {
      case Step::kContinue:
        break;
      case Step::kComplete:
        return DecodeEnd::kComplete;
      case Step::kOverrun:
        return DecodeEnd::kOverrun;
    }
  }
}

}  // namespace vortanix

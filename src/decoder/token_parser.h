// The fast parser: all the bit work of the token stream, and the one walk of
// the token format besides the step-by-step decoder.
//
// It reads a stretch of the image in which the stream's words follow one
// another (no wrap, no spent budget) and turns it into literal bytes plus
// sequences (a run of literals, then one match), as LZ4 blocks hold them.
// Positions are bit positions from the image's start. A parse may start at a
// position that is not known to begin a token (a speculative parse, on
// another thread): tokens start only at positions congruent modulo
// gcd(9, 1 + DistanceBits + LengthBits), and from the first token at which
// such a parse meets the true one the two agree. To find that token, a
// speculative parse marks where its first tokens begin and where their
// results lie.
//
// What decides the outcome (a distance beyond the output, Remaining reaching
// zero or below) depends on OutPos and Remaining, which a speculative parse
// does not know: it keeps a summary instead, and TakeFrom checks the summary
// against the true values at the meeting, walking the sequences only when
// some token of the chunk ends the fast path.
#ifndef VORTANIX_DECODER_TOKEN_PARSER_H_
#define VORTANIX_DECODER_TOKEN_PARSER_H_

#include <cstdint>
#include <memory>

namespace vortanix {

// Widths up to this are parsed; wider fields bring the shift rule's corner
// cases and lengths that wrap, and go step by step.
inline constexpr uint32_t kParseMaxWidth = 24;

// The parser's loads reach this many bytes from the start of the word in
// which a token starts (a 128-bit window for a run of literals).
inline constexpr uint32_t kParseLoadBytes = 16;

// `Literals` literal bytes, then a match of `Length` bytes from `Distance`
// back; Length and Distance 0 stand for literals alone, which close a parse.
struct Sequence {
  uint32_t Literals;
  uint32_t Length;
  uint32_t Distance;
};

// A token of a parse: its bit position and what the parse had produced
// before it. `Need` is the largest Distance - OutRel over this token and all
// after it in the parse: the output that must lie before the token for every
// match from it on to find its source.
struct TokenMark {
  uint64_t Pos;
  uint64_t OutRel;  // output bytes produced by the parse before this token
  int64_t Need;
  uint32_t Seq;       // the sequence that holds the token
  uint32_t LitInSeq;  // literals of that sequence before the token
  uint32_t LitIndex;  // literal bytes of the parse before the token
};

// The tables that take a token's fields apart, built once for the widths.
struct ParseWidths;

// The widths and the end of the stretch, shared by every parse of it.
class ParseGeometry {
 public:
  // `last_start`: the last bit position at which a token may start, so that
  // every token lies in the stretch and every load stays inside the image.
  ParseGeometry(const uint8_t* image, uint32_t distance_bits, uint32_t length_bits,
                uint64_t last_start);

  const uint8_t* Image() const { return image_; }
  uint32_t DistanceBits() const { return distance_bits_; }
  uint32_t LengthBits() const { return length_bits_; }
  uint32_t MatchBits() const { return 1 + distance_bits_ + length_bits_; }
  // gcd(9, MatchBits()): tokens start only at multiples of it from a token.
  uint32_t Grain() const;
  // The fewest bits a token takes.
  uint32_t MinTokenBits() const;
  uint64_t End() const { return last_start_ + 1; }
  const ParseWidths& Turns() const { return *turns_; }

 private:
  const uint8_t* image_;
  uint32_t distance_bits_;
  uint32_t length_bits_;
  uint64_t last_start_;
  std::shared_ptr<const ParseWidths> turns_;
};

// One chunk's parse and its results; buffers are allocated once for
// `token_capacity` tokens and reused.
class ParsedChunk {
 public:
  ParsedChunk(uint32_t token_capacity, uint32_t mark_capacity);

  // Starts a parse at `pos`. `speculative`: marks its first tokens.
  void Start(uint64_t pos, bool speculative);
  // Parses every token that starts before `end` (at most geometry.End()); may
  // be called again to go on. At most `token_capacity` tokens in all.
  void Parse(const ParseGeometry& geometry, uint64_t end);
  // Closes the parse: the literals left over become a sequence, and the
  // parse learns what it produces and the marks their OutRel and Need.
  void Finish();

  uint64_t StartPos() const { return start_; }
  uint64_t EndPos() const { return pos_; }
  uint32_t MarkCount() const { return mark_count_; }
  uint64_t MarkPos(uint32_t i) const { return marks_[i] >> 1; }
  // The marked token i in full; walks the marks before it.
  TokenMark Mark(uint32_t i) const;
  // The parse's first token as a mark (for a parse known to start a token).
  TokenMark FirstToken() const;

  Sequence* Sequences() { return sequences_.get(); }
  uint32_t SequenceCount() const { return sequence_count_; }
  const uint8_t* Literals() const { return literals_.get(); }
  uint64_t Produced() const { return produced_; }

 private:
  template <bool kWide>
  void ParseMarked(const ParseGeometry& geometry, uint64_t end);
  void ParseRun(const ParseGeometry& geometry, uint64_t end);

  [[maybe_unused]] uint32_t token_capacity_;  // checked in the invariant builds
  uint32_t mark_capacity_;
  std::unique_ptr<Sequence[]> sequences_;
  std::unique_ptr<uint8_t[]> literals_;
  // Each marked token's position, times 2, plus 1 for a literal: all that
  // the token loop stores, the rest follows from the marks before it.
  std::unique_ptr<uint64_t[]> marks_;
  // For the sequences up to the last mark's: the output before each, and
  // then the Need from each on.
  std::unique_ptr<uint64_t[]> out_before_;
  std::unique_ptr<int64_t[]> need_before_;
  uint64_t start_ = 0;
  uint64_t pos_ = 0;
  uint64_t produced_ = 0;
  int64_t need_ = 0;  // over the sequences after the marks'
  uint32_t sequence_count_ = 0;
  uint32_t literal_count_ = 0;
  uint32_t mark_count_ = 0;
  uint32_t marked_sequences_ = 0;  // those that hold marked tokens
  bool marking_ = false;
};

// The slop that readers of ParsedChunk::Literals() may read past the end.
inline constexpr uint32_t kLiteralSlop = 16;

// What of a chunk's parse is the true parse, from the token `meet` on, where
// the true OutPos is `out_pos` and Remaining is `remaining` (at least 1).
struct TrueRun {
  const Sequence* Sequences;
  uint32_t Count;
  const uint8_t* Literals;
  uint64_t Produced;
  uint64_t EndPos;  // the bit position after the run's last token
  // The token at EndPos ends the fast path: its match lies outside the
  // output, or it takes Remaining to zero or below.
  bool Cut;
};

// Checks the parse from `meet` on against the true values, and cuts it before
// the first token that the fast path must not take. Adjusts the sequence that
// holds `meet` in place.
TrueRun TakeFrom(ParsedChunk& chunk, const TokenMark& meet, uint32_t out_pos, uint32_t remaining,
                 const ParseGeometry& geometry);

}  // namespace vortanix

#endif  // VORTANIX_DECODER_TOKEN_PARSER_H_

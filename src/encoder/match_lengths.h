// MatchLengths: the longest match at every position of one window, in about
// two bits a position.
//
// The longest match at i + 1 is at most one byte shorter than the one at i
// (the same match, one byte on), so the reach i + Length(i) never falls from
// one position to the next. The lengths are kept as the steps of the reach,
// each in unary (that many zero bits, then a one), which takes at most two
// bits a position in all; every chunk of 2^16 positions starts afresh from
// its first value, so that chunks can be written by different threads.
//
// Lengths are exact up to ExactUpTo(): a stored value of ExactUpTo() means a
// match at least that long. A value below 2 means no match.
#ifndef VORTANIX_ENCODER_MATCH_LENGTHS_H_
#define VORTANIX_ENCODER_MATCH_LENGTHS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/uint24_array.h"

namespace vortanix {

class MatchLengths {
 public:
  static constexpr int kChunkBits = 16;
  static constexpr size_t kChunk = size_t{1} << kChunkBits;

  MatchLengths() = default;
  // Room for `size` positions, written chunk by chunk with Writer.
  MatchLengths(size_t size, uint32_t exact_up_to);
  // From plain lengths (below 2 for no match), which must be longest matches
  // of a window: a length other than 0 is never more than one below the one
  // before it, where that is 3 or more.
  static MatchLengths FromLengths(std::span<const uint32_t> lengths, uint32_t exact_up_to);

  size_t Size() const { return size_; }
  uint32_t ExactUpTo() const { return exact_up_to_; }
  // The largest value stored.
  uint32_t Longest() const;
  // The value at the last position of chunk `chunk`.
  uint32_t LastOf(size_t chunk) const { return chunks_[chunk].Last; }

  // Writes the positions of chunk `chunk` in order, each once.
  class Writer {
   public:
    Writer(MatchLengths& lengths, size_t chunk);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void Append(uint32_t length);

   private:
    MatchLengths& lengths_;
    size_t chunk_;
    bool started_ = false;
    uint32_t last_ = 0;
    uint32_t longest_ = 0;
    uint64_t bits_ = 0;
    std::vector<uint64_t> words_;
  };

  // The lengths from position 0 on, a chunk at a time.
  class Forward {
   public:
    explicit Forward(const MatchLengths& lengths) : lengths_(lengths) {}
    // From position `begin` on, a multiple of kChunk.
    Forward(const MatchLengths& lengths, size_t begin)
        : lengths_(lengths), chunk_(begin >> kChunkBits) {}
    uint32_t Next() {
      if (at_ == values_.size()) Load();
      return values_[at_++];
    }

   private:
    void Load();
    const MatchLengths& lengths_;
    size_t chunk_ = 0;
    size_t at_ = 0;
    std::vector<uint32_t> values_;
  };

  // The lengths from the last position down, a chunk at a time.
  class Backward {
   public:
    explicit Backward(const MatchLengths& lengths)
        : lengths_(lengths), chunk_(lengths.chunks_.size()) {}
    // From position end - 1 down; `end` is a multiple of kChunk or Size().
    Backward(const MatchLengths& lengths, size_t end)
        : lengths_(lengths), chunk_((end + kChunk - 1) >> kChunkBits) {}
    uint32_t Next() {
      if (left_ == 0) Load();
      return values_[--left_];
    }

   private:
    void Load();
    const MatchLengths& lengths_;
    size_t chunk_;
    size_t left_ = 0;
    std::vector<uint32_t> values_;
  };

 private:
  struct Chunk {
    uint32_t First = 0;
    uint32_t Last = 0;
    uint32_t Longest = 0;
    uint64_t Bits = 0;
    std::vector<uint64_t> Words;
  };
  size_t ChunkSize(size_t chunk) const;
  // The values of one chunk, in order.
  void Decode(size_t chunk, std::vector<uint32_t>& values) const;

  size_t size_ = 0;
  uint32_t exact_up_to_ = 0;
  std::vector<Chunk> chunks_;
};

// The lengths of the matches that `distance` gives for `data` (0 for none),
// each measured exactly up to `exact_up_to`. Each distance must have a match
// at least as long as the longest one at its position, or at least
// `exact_up_to` bytes long; the measure is then exact up to `exact_up_to`.
// Measuring from one byte less than the position before keeps the work
// linear. Uses up to `threads` threads.
MatchLengths MeasureLengths(std::span<const uint8_t> data, const Uint24Array& distance,
                            uint32_t exact_up_to, unsigned threads);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_MATCH_LENGTHS_H_

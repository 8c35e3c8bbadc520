#include "encoder/match_lengths.h"

#include <algorithm>
#include <bit>

#include "common/errors.h"
#include "encoder/common_bytes.h"
#include "encoder/parallel.h"

namespace vortanix {

MatchLengths::MatchLengths(size_t size, uint32_t exact_up_to)
    : size_(size), exact_up_to_(exact_up_to), chunks_((size + kChunk - 1) >> kChunkBits) {}

size_t MatchLengths::ChunkSize(size_t chunk) const {
  return std::min(kChunk, size_ - (chunk << kChunkBits));
}

uint32_t MatchLengths::Longest() const {
  uint32_t longest = 0;
  for (const Chunk& chunk : chunks_) longest = std::max(longest, chunk.Longest);
  return longest;
}

MatchLengths MatchLengths::FromLengths(std::span<const uint32_t> lengths, uint32_t exact_up_to) {
  MatchLengths table(lengths.size(), exact_up_to);
  for (size_t c = 0; c < table.chunks_.size(); ++c) {
    Writer writer(table, c);
    const size_t begin = c << kChunkBits;
    uint32_t before = 0;
    for (size_t i = begin; i < begin + table.ChunkSize(c); ++i) {
      // "No match" may stand for a match of 1 byte: the one the reach needs.
      const uint32_t length = lengths[i] >= 2 ? lengths[i] : (before > 0 ? before - 1 : 0);
      writer.Append(length);
      before = length;
    }
  }
  return table;
}

MatchLengths::Writer::Writer(MatchLengths& lengths, size_t chunk)
    : lengths_(lengths), chunk_(chunk) {
  words_.reserve(2 * kChunk / 64 + 1);
}

MatchLengths::Writer::~Writer() {
  Chunk& chunk = lengths_.chunks_[chunk_];
  chunk.Last = last_;
  chunk.Longest = longest_;
  chunk.Bits = bits_;
  words_.push_back(0);  // a readable word past the last bit
  words_.shrink_to_fit();
  chunk.Words = std::move(words_);
}

void MatchLengths::Writer::Append(uint32_t length) {
  longest_ = std::max(longest_, length);
  if (!started_) {
    started_ = true;
    lengths_.chunks_[chunk_].First = length;
    last_ = length;
    return;
  }
  // The reach may not fall: length >= last - 1.
  if (uint64_t{length} + 1 < last_) throw Exception("internal error: match lengths out of order");
  const uint64_t step = uint64_t{length} + 1 - last_;
  bits_ += step;
  const size_t word = static_cast<size_t>(bits_ >> 6);
  if (words_.size() <= word) words_.resize(word + 1, 0);
  words_[word] |= uint64_t{1} << (bits_ & 63);
  ++bits_;
  last_ = length;
}

void MatchLengths::Decode(size_t chunk, std::vector<uint32_t>& values) const {
  const Chunk& c = chunks_[chunk];
  const size_t count = ChunkSize(chunk);
  values.resize(count);
  uint32_t* out = values.data();
  uint32_t value = c.First;
  out[0] = value;
  size_t filled = 1;
  // Each one bit ends a step of the reach; the zeros before it are its size.
  uint64_t next = 0;  // the bit after the last one bit read
  for (size_t w = 0; filled < count; ++w) {
    uint64_t word = c.Words[w];
    while (word != 0) {
      const uint64_t one = w * 64 + static_cast<uint64_t>(std::countr_zero(word));
      value = static_cast<uint32_t>(value + (one - next) - 1);
      out[filled++] = value;
      next = one + 1;
      word &= word - 1;
    }
  }
}

void MatchLengths::Forward::Load() {
  lengths_.Decode(chunk_++, values_);
  at_ = 0;
}

void MatchLengths::Backward::Load() {
  lengths_.Decode(--chunk_, values_);
  left_ = values_.size();
}

// Why the measure may start one byte below the value before: with m(i) =
// min(longest at i, limit), the longest match at i + 1 is at least the one
// at i less a byte, so m(i + 1) >= m(i) - 1; and the distance given at
// i + 1 has a match of at least m(i + 1) bytes. Its first m(i) - 1 bytes
// are therefore known to agree. Each step compares m(i + 1) - m(i) + 2
// bytes at most, which adds up to at most three per position.
MatchLengths MeasureLengths(std::span<const uint8_t> data, const Uint24Array& distance,
                            uint32_t exact_up_to, unsigned threads) {
  constexpr size_t kMeasureAhead = 8;
  const size_t n = data.size();
  MatchLengths lengths(n, exact_up_to);
  const size_t chunks = (n + MatchLengths::kChunk - 1) >> MatchLengths::kChunkBits;
  // Each thread takes a run of whole chunks, so that only the first position
  // of a run is measured from nothing.
  const size_t runs = std::min<size_t>(chunks, std::max(1u, threads) * size_t{4});
  const uint8_t* text = data.data();
  RunTasks(threads, runs, [&](size_t run) {
    const size_t first_chunk = chunks * run / runs, end_chunk = chunks * (run + 1) / runs;
    uint32_t before = 0;  // the value at the position before
    for (size_t c = first_chunk; c < end_chunk; ++c) {
      MatchLengths::Writer writer(lengths, c);
      const size_t begin = c << MatchLengths::kChunkBits;
      const size_t end = std::min(n, begin + MatchLengths::kChunk);
      for (size_t i = begin; i < end; ++i) {
        // The earlier bytes of a match lie anywhere before i: asked for a
        // few positions ahead, they are at hand when compared.
        if (i + kMeasureAhead < n) {
          const uint32_t ahead = distance.Get(i + kMeasureAhead);
          __builtin_prefetch(text + i + kMeasureAhead - ahead);
        }
        // Every match of i - 1 goes on at i, one byte shorter.
        const uint32_t known = before > 0 ? before - 1 : 0;
        const uint32_t d = distance.Get(i);
        uint32_t length = known;
        if (d != 0) {
          const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(exact_up_to, n - i));
          length = CommonBytes(text + i, text + i - d, std::min(known, limit), limit);
        }
        writer.Append(length);
        before = length;
      }
    }
  });
  return lengths;
}

}  // namespace vortanix

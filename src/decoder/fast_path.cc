#include "decoder/fast_path.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/invariant.h"
#include "decoder/match_copy.h"
#include "decoder/sequence_executor.h"
#include "decoder/token_parser.h"
#include "decoder/worker_pool.h"

namespace vortanix {
namespace {

// A chunk of 2^18 bits (32 KiB of stream) is parsed in tens of microseconds:
// long enough that handing it over costs nothing, short enough that its
// sequences are still cached when they are executed.
constexpr uint64_t kDefaultChunkBits = uint64_t{1} << 18;
// Tokens per chunk at most, which bounds its buffers (12 bytes a token).
constexpr uint64_t kChunkTokens = uint64_t{1} << 15;
// A speculative parse marks this many of its first tokens; the true parse
// meets it within a few dozen on real streams.
constexpr uint32_t kMarkTokens = 2048;

uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof(w));
  return ByteSwap32(w);
}

// Where the fast path may parse: from the bit position of the next token to
// the last position at which a token may start.
struct Stretch {
  uint64_t Start;
  uint64_t LastStart;
};

// The stretch from the DecoderState on, or false when there is none. The
// words follow one another in the image up to the crossing that wraps or the
// last crossing the budget allows, and never past the image's end. The bits
// that GetBits holds must be the rest of the word before BlockOffset, so that
// one bit position describes the reader.
bool FindStretch(const DecoderState& s, const ByteStream& image, Stretch& stretch) {
  if (s.DistanceBits > kParseMaxWidth || s.LengthBits > kParseMaxWidth) return false;
  // A spent budget is the stop test's ground, and one of 0 before the
  // block's end would come back as 255 at the crossing.
  if (s.BlockBudget == 0) return false;
  if (s.BlockOffset % 4 != 0 || s.BlockBase % 4 != 0 || s.BlockOffset >= kBlockSize) return false;
  const uint64_t size = static_cast<uint64_t>(image.Size()) & ~uint64_t{3};
  const uint64_t base = s.BlockBase;
  uint64_t end = base + uint64_t{s.BlockBudget} * kBlockSize;
  const uint32_t to_ring = s.RingEnd - s.BlockBase;
  if (to_ring != 0 && to_ring % kBlockSize == 0 && to_ring / kBlockSize < s.BlockBudget) {
    end = base + to_ring;
  }
  end = std::min(end, size);
  const uint64_t next_word = base + s.BlockOffset;
  if (next_word > end) return false;
  const uint32_t held = s.BitsLeft;
  if (held > 31) return false;
  if (held == 0 ? s.BitBuffer != 0
                : s.BlockOffset < 4 || ShiftRight32(LoadWord(image.Data() + next_word - 4),
                                                    32 - held) != s.BitBuffer) {
    return false;
  }
  // The limits of the parse, derived once: a token takes at most
  // `token_bits`, all from words of the stretch, and its loads reach
  // kParseLoadBytes from the word it starts in, inside the image.
  const uint64_t token_bits = std::max<uint64_t>(9, 1u + s.DistanceBits + s.LengthBits);
  if (8 * end < token_bits || size < kParseLoadBytes) return false;
  stretch.Start = 8 * next_word - held;
  stretch.LastStart = std::min(8 * end - token_bits, 8 * (size - kParseLoadBytes));
  return stretch.Start <= stretch.LastStart;
}

// The reader's fields as GetBits leaves them once the tokens before `pos`
// are read: a word is fetched only when a field needs a bit of it, and every
// fetch of a block's last word crosses into the next block.
void StoreReader(DecoderState& state, const uint8_t* image, uint64_t pos, uint32_t base,
                 uint8_t budget) {
  const uint64_t used = pos & 31;
  uint64_t fetched_end;  // the image position after the last word fetched
  if (used == 0) {
    state.BitsLeft = 0;
    state.BitBuffer = 0;
    fetched_end = pos / 8;
  } else {
    const uint64_t word = 4 * (pos >> 5);
    state.BitsLeft = static_cast<uint8_t>(32 - used);
    state.BitBuffer = LoadWord(image + word) >> used;
    fetched_end = word + 4;
  }
  const uint64_t crossings = (fetched_end - base) / kBlockSize;
  VORTANIX_INVARIANT(crossings <= budget);
  const uint32_t block = static_cast<uint32_t>(base + crossings * kBlockSize);
  state.BlockOffset = static_cast<uint32_t>(fetched_end - block);
  // Only the stretch's last crossing can wrap.
  state.BlockBase =
      crossings > 0 && state.BlockOffset == 0 && block == state.RingEnd ? state.RingStart : block;
  state.BlockBudget = static_cast<uint8_t>(budget - crossings);
}

// A ring slot for one chunk's parse at a time. `free_for` is the first chunk
// that may be parsed into it (its previous chunk has been executed), `ready`
// one more than the chunk whose parse it holds.
struct Slot {
  Slot(uint32_t token_capacity, uint64_t first)
      : chunk(token_capacity, kMarkTokens), free_for(first) {}
  ParsedChunk chunk;
  std::atomic<uint64_t> free_for;
  std::atomic<uint64_t> ready{0};
};

// The parse of one stretch: chunk c holds the tokens that start in
// [ChunkStart(c), ChunkEnd(c)). Workers claim chunks in order and parse them
// speculatively; the calling thread stitches and executes them in order, and
// parses a chunk itself, from the true position, when no worker has claimed
// it yet.
class ChunkedParse {
 public:
  ChunkedParse(const ParseGeometry& geometry, const Stretch& stretch, uint64_t chunk_bits,
               unsigned threads)
      : geometry_(geometry),
        start_(stretch.Start),
        chunk_bits_(chunk_bits),
        chunks_((geometry.End() - stretch.Start + chunk_bits - 1) / chunk_bits),
        token_capacity_(static_cast<uint32_t>(chunk_bits / geometry.MinTokenBits() + 2)),
        bridge_(token_capacity_, 0) {
    threads = static_cast<unsigned>(std::min<uint64_t>(threads, chunks_));
    const uint64_t slots = threads <= 1 ? 1 : threads + 2;
    for (uint64_t i = 0; i < slots; ++i)
      slots_.push_back(std::make_unique<Slot>(token_capacity_, i));
    // Workers that start late, or never, leave their chunks to the calling
    // thread.
    job_.Work = [this] { Work(); };
    WorkerPool::Shared().Start(job_, threads - 1);
  }

  ~ChunkedParse() {
    stop_.store(true, std::memory_order_release);
    for (const auto& slot : slots_) {
      slot->free_for.store(UINT64_MAX, std::memory_order_release);
      slot->free_for.notify_all();
    }
    WorkerPool::Shared().Finish(job_);
  }

  ChunkedParse(const ChunkedParse&) = delete;
  ChunkedParse& operator=(const ChunkedParse&) = delete;

  uint64_t Chunks() const { return chunks_; }
  uint64_t ChunkEnd(uint64_t c) const {
    return std::min(start_ + (c + 1) * chunk_bits_, geometry_.End());
  }

  // The parse of chunk c, for the true position `pos` (at least its start):
  // a worker's, or the calling thread's own from `pos`.
  ParsedChunk& Acquire(uint64_t c, uint64_t pos) {
    Slot& slot = *slots_[c % slots_.size()];
    if (slot.ready.load(std::memory_order_acquire) == c + 1) return slot.chunk;
    uint64_t unclaimed = c;
    if (next_.compare_exchange_strong(unclaimed, c + 1, std::memory_order_acq_rel)) {
      // Every chunk before c has been released, so the slot is free.
      slot.chunk.Start(pos, false);
      if (pos < ChunkEnd(c)) slot.chunk.Parse(geometry_, ChunkEnd(c));
      slot.chunk.Finish();
      return slot.chunk;
    }
    for (uint64_t r = slot.ready.load(std::memory_order_acquire); r != c + 1;
         r = slot.ready.load(std::memory_order_acquire)) {
      // While a worker parses chunk c and none is ahead of it (one worker on
      // two cores), the calling thread parses the next chunk as a worker
      // would, instead of waiting: its slot is free, since every chunk more
      // than a ring before it has been released.
      uint64_t next = c + 1;
      if (next < chunks_ && next < c + slots_.size() &&
          next_.compare_exchange_strong(next, next + 1, std::memory_order_acq_rel)) {
        ParseSpeculatively(next);
        continue;
      }
      slot.ready.wait(r, std::memory_order_acquire);
    }
    return slot.chunk;
  }

  // Chunk c has been executed: its slot takes the chunk one ring later.
  void Release(uint64_t c) {
    Slot& slot = *slots_[c % slots_.size()];
    slot.free_for.store(c + slots_.size(), std::memory_order_release);
    slot.free_for.notify_all();
  }

  // The calling thread's own parse, for the tokens between where the true
  // parse stands and where it meets a chunk's speculative one.
  ParsedChunk& Bridge() { return bridge_; }

 private:
  void Work() {
    for (;;) {
      const uint64_t c = next_.fetch_add(1, std::memory_order_acq_rel);
      if (c >= chunks_) return;
      Slot& slot = *slots_[c % slots_.size()];
      for (uint64_t f = slot.free_for.load(std::memory_order_acquire); f < c;
           f = slot.free_for.load(std::memory_order_acquire)) {
        slot.free_for.wait(f, std::memory_order_acquire);
      }
      if (stop_.load(std::memory_order_acquire)) return;
      ParseSpeculatively(c);
    }
  }

  // Parses chunk c from its start into its slot, which must be free.
  void ParseSpeculatively(uint64_t c) {
    Slot& slot = *slots_[c % slots_.size()];
    slot.chunk.Start(start_ + c * chunk_bits_, true);
    slot.chunk.Parse(geometry_, ChunkEnd(c));
    slot.chunk.Finish();
    slot.ready.store(c + 1, std::memory_order_release);
    slot.ready.notify_all();
  }

  const ParseGeometry& geometry_;
  const uint64_t start_;
  const uint64_t chunk_bits_;
  const uint64_t chunks_;
  const uint32_t token_capacity_;
  std::vector<std::unique_ptr<Slot>> slots_;
  ParsedChunk bridge_;
  std::atomic<uint64_t> next_{0};
  std::atomic<bool> stop_{false};
  WorkerPool::Job job_;
};

}  // namespace

void ProgressReport::Report(const ByteStream& output, uint32_t final_size) {
  Observer->OutputFinal(output.Data(), static_cast<int32_t>(final_size), output.Capacity());
  NextAt = final_size + static_cast<uint32_t>(kObserverStep);
}

void RunFastPath(DecoderState& state, const ByteStream& image, ByteStream& output,
                 const DecodeOptions& options, ProgressReport* progress) {
  // The output must be reserved for everything still expected plus the copy
  // slop: within the stretch every token lowers Remaining, so nothing is
  // written past OutPos + Remaining + kCopySlop.
  if (state.Remaining == 0 || state.Remaining > kMaxDecompressedSize) return;
  if (static_cast<int64_t>(state.OutPos) != output.Size() ||
      int64_t{state.OutPos} + state.Remaining + kCopySlop > output.Capacity()) {
    return;
  }
  Stretch stretch;
  if (!FindStretch(state, image, stretch)) return;

  const ParseGeometry geometry(image.Data(), state.DistanceBits, state.LengthBits,
                               stretch.LastStart);
  // Chunks start where tokens may: at multiples of the grain from a token.
  const uint64_t grain = geometry.Grain();
  uint64_t chunk_bits = options.ChunkBits != 0 ? options.ChunkBits : kDefaultChunkBits;
  // No larger than the stretch, so that a short one takes small buffers.
  const uint64_t span = geometry.End() - stretch.Start;
  chunk_bits = std::min({chunk_bits, kChunkTokens * geometry.MinTokenBits(), span + grain});
  chunk_bits = std::max(chunk_bits / grain * grain, grain);
  unsigned threads = options.Threads;
  if (threads == 0) {
    threads = span < kParallelMinBits ? 1 : UsableCores();
  }

  const uint32_t base = state.BlockBase;
  const uint8_t budget = state.BlockBudget;
  uint8_t* const data = output.Data();
  uint32_t out_pos = state.OutPos;
  uint32_t remaining = state.Remaining;
  const uint32_t streamed_from =
      options.StreamedFrom != 0 ? options.StreamedFrom : StreamOutputSize();
  const bool streamed = uint64_t{out_pos} + remaining >= streamed_from;
  const bool two_byte_matches = state.LengthBits == 0;
  uint64_t pos = stretch.Start;  // where the true parse stands
  bool cut = false;

  // Executes a stretch of the true parse, pausing for the observer.
  const auto execute = [&](const TrueRun& run) {
    const Sequence* sequences = run.Sequences;
    uint32_t left = run.Count;
    const uint8_t* literals = run.Literals;
    uint8_t* out = data + out_pos;
    const uint8_t* const no_pause = data + output.Capacity();
    while (left > 0) {
      const uint8_t* const pause = progress != nullptr ? data + progress->NextAt : no_pause;
      const uint32_t done =
          ExecuteSequences(sequences, left, literals, data, out,
                           std::max<const uint8_t*>(pause, out), streamed, two_byte_matches);
      sequences += done;
      left -= done;
      if (progress != nullptr && out >= pause) {
        progress->Report(output, static_cast<uint32_t>(out - data));
      }
    }
    VORTANIX_INVARIANT(static_cast<uint64_t>(out - data) == out_pos + run.Produced);
    out_pos = static_cast<uint32_t>(out - data);
    remaining -= static_cast<uint32_t>(run.Produced);
    pos = run.EndPos;
    cut = run.Cut;
  };

  {
    ChunkedParse parse(geometry, stretch, chunk_bits, threads);
    for (uint64_t c = 0; c < parse.Chunks() && !cut; ++c) {
      const uint64_t chunk_end = parse.ChunkEnd(c);
      ParsedChunk& chunk = parse.Acquire(c, pos);
      if (pos < chunk_end) {
        VORTANIX_INVARIANT(pos >= chunk.StartPos());
        // Where the speculative parse meets the true one: at its first token
        // that the true parse also starts, found by parsing on from the true
        // position up to each of its marks in turn. Without a meeting among
        // the marks, the calling thread parses the rest of the chunk itself.
        bool met = chunk.StartPos() == pos;
        TokenMark meet = chunk.FirstToken();
        if (!met) {
          ParsedChunk& bridge = parse.Bridge();
          bridge.Start(pos, false);
          uint32_t j = 0;
          for (;;) {
            const uint64_t at = bridge.EndPos();
            while (j < chunk.MarkCount() && chunk.MarkPos(j) < at) ++j;
            if (j == chunk.MarkCount()) {
              bridge.Parse(geometry, chunk_end);
              break;
            }
            if (chunk.MarkPos(j) == at) {
              met = true;
              meet = chunk.Mark(j);
              break;
            }
            bridge.Parse(geometry, chunk.MarkPos(j));
          }
          bridge.Finish();
          execute(TakeFrom(bridge, bridge.FirstToken(), out_pos, remaining, geometry));
        }
        if (met && !cut) execute(TakeFrom(chunk, meet, out_pos, remaining, geometry));
      }
      parse.Release(c);
    }
  }

  state.OutPos = out_pos;
  state.Remaining = remaining;
  output.SetSize(out_pos);
  StoreReader(state, image.Data(), pos, base, budget);
}

}  // namespace vortanix

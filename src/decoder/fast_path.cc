#include "decoder/fast_path.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "common/usable_cores.h"
#include "common/worker_pool.h"
#include "decoder/bit_reader.h"
#include "decoder/invariant.h"
#include "decoder/match_copy.h"
#include "decoder/sequence_executor.h"
#include "decoder/stretch.h"
#include "decoder/token_parser.h"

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

}  // namespace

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
    // Three chunks a thread: a worker that the system puts aside for a while
    // leaves the others room to parse ahead (figures in the README).
    const uint64_t slots = threads <= 1 ? 1 : 3 * uint64_t{threads};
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

namespace {

// Stitches are cut into a bridge run (the calling thread's own parse up to
// where a chunk's speculative parse meets it) and the chunk's run from there.
// Finds the meeting: at the speculative parse's first token that the true
// parse also starts, found by parsing on from the true position up to each
// of its marks in turn. Without a meeting among the marks, the bridge parses
// the rest of the chunk itself.
bool Bridge(ParsedChunk& bridge, const ParsedChunk& chunk, const ParseGeometry& geometry,
            uint64_t pos, uint64_t chunk_end, TokenMark& meet) {
  bridge.Start(pos, false);
  bool met = false;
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
  return met;
}

}  // namespace

std::unique_ptr<StretchParse> StretchParse::Open(const DecoderState& state, const ByteStream& image,
                                                 const DecodeOptions& options) {
  // Every token of the stretch lowers Remaining by what it adds to the
  // output, so the stretch's output is bounded by Remaining.
  if (state.Remaining == 0 || state.Remaining > kMaxDecompressedSize) return nullptr;
  Stretch stretch;
  if (!FindStretch(state, image, stretch)) return nullptr;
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
  if (threads == 0) threads = span < kParallelMinBits ? 1 : UsableCores();
  return std::unique_ptr<StretchParse>(
      new StretchParse(geometry, stretch.Start, chunk_bits, threads, state, image.Data()));
}

StretchParse::StretchParse(const ParseGeometry& geometry, uint64_t start, uint64_t chunk_bits,
                           unsigned threads, const DecoderState& state, const uint8_t* image)
    : geometry_(geometry),
      parse_(std::make_unique<ChunkedParse>(geometry_, Stretch{start, geometry.End() - 1},
                                            chunk_bits, threads)),
      image_(image),
      base_(state.BlockBase),
      budget_(state.BlockBudget),
      pos_(start),
      out_pos_(state.OutPos),
      remaining_(state.Remaining) {}

StretchParse::~StretchParse() = default;

void StretchParse::Hand(const TrueRun& taken, TrueRun& run) {
  run = taken;
  VORTANIX_INVARIANT(taken.Produced < remaining_ || taken.Cut);
  out_pos_ += static_cast<uint32_t>(taken.Produced);
  remaining_ -= static_cast<uint32_t>(taken.Produced);
  pos_ = taken.EndPos;
  cut_ = taken.Cut;
}

bool StretchParse::Next(TrueRun& run) {
  while (!cut_) {
    if (chunk_run_pending_) {
      chunk_run_pending_ = false;
      Hand(TakeFrom(*held_, meet_, out_pos_, remaining_, geometry_), run);
      return true;
    }
    if (held_ != nullptr) {
      parse_->Release(chunk_);
      held_ = nullptr;
      ++chunk_;
    }
    if (chunk_ == parse_->Chunks()) return false;
    const uint64_t chunk_end = parse_->ChunkEnd(chunk_);
    held_ = &parse_->Acquire(chunk_, pos_);
    // A token of the previous chunk may reach past this one.
    if (pos_ >= chunk_end) continue;
    VORTANIX_INVARIANT(pos_ >= held_->StartPos());
    if (held_->StartPos() == pos_) {
      meet_ = held_->FirstToken();
      chunk_run_pending_ = true;
      continue;
    }
    ParsedChunk& bridge = parse_->Bridge();
    chunk_run_pending_ = Bridge(bridge, *held_, geometry_, pos_, chunk_end, meet_);
    Hand(TakeFrom(bridge, bridge.FirstToken(), out_pos_, remaining_, geometry_), run);
    return true;
  }
  return false;
}

void StretchParse::Store(DecoderState& state) const {
  state.OutPos = out_pos_;
  state.Remaining = remaining_;
  StoreReader(state, image_, pos_, base_, budget_);
}

FastPath::FastPath(const ByteStream& image, uint8_t* out, size_t capacity,
                   const DecodeOptions& options)
    : image_(image),
      out_(out),
      capacity_(capacity),
      options_(options),
      streamed_(capacity >=
                (options.StreamedFrom != 0 ? options.StreamedFrom : StreamOutputSize())) {}

FastPath::~FastPath() = default;

bool FastPath::Run(DecoderState& state, uint32_t limit) {
  if (stretch_ == nullptr) {
    // Everything the stretch may produce must fit.
    if (uint64_t{state.OutPos} + state.Remaining > capacity_) return false;
    stretch_ = StretchParse::Open(state, image_, options_);
    if (stretch_ == nullptr) return false;
  }
  TrueRun run;
  for (;;) {
    const uint32_t out_pos = stretch_->OutPos();
    if (!stretch_->Next(run)) break;
    Execute(run, out_pos, stretch_->TwoByteMatches());
    if (stretch_->OutPos() >= limit) {
      // The next run may end the stretch: only a pause that leaves some of it
      // keeps the parse.
      stretch_->Store(state);
      return true;
    }
  }
  stretch_->Store(state);
  stretch_.reset();
  return false;
}

void FastPath::Execute(const TrueRun& run, uint32_t out_pos, bool two_byte_matches) {
  const Sequence* sequences = run.Sequences;
  uint32_t count = run.Count;
  const uint8_t* literals = run.Literals;
  uint8_t* out = out_ + out_pos;
  // The fast copies write up to kCopySlop bytes past a sequence's end: they
  // take the sequences while that stays inside the output, and the exact
  // copies the rest (only near the output's end).
  const size_t room = capacity_ - out_pos;
  uint32_t fast = count;
  if (run.Produced + kCopySlop > room) {
    uint64_t end = 0;
    for (fast = 0; fast < count; ++fast) {
      end += uint64_t{sequences[fast].Literals} + sequences[fast].Length;
      if (end + kCopySlop > room) break;
    }
  }
  ExecuteSequences(sequences, fast, literals, out_, out, streamed_, two_byte_matches);
  ExecuteSequencesExactly(sequences + fast, count - fast, literals, out);
  VORTANIX_INVARIANT(static_cast<uint64_t>(out - out_) == out_pos + run.Produced);
}

}  // namespace vortanix

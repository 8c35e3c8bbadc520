#include "decoder/token_decoder.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "common/errors.h"
#include "decoder/bit_reader.h"
#include "decoder/fast_path.h"
#include "decoder/invariant.h"
#include "decoder/match_copy.h"
#include "decoder/token_step.h"

namespace vortanix {
namespace {

// ---------------------------------------------------------------------------
// The step-by-step decoder: one token exactly as the format defines it, every
// field through GetBits (StepToken). It writes through one of two outputs: a
// ByteStream that grows with every byte, or the caller's memory of a known
// size.
// ---------------------------------------------------------------------------

// Copies a match whose source StepToken has checked to lie in the output.
// Byte by byte, each read after the write before it: overlapping matches
// repeat their last `distance` bytes. A long match, which the fast path
// leaves here when it ends the output or meets a block crossing, takes the
// block moves that give the same bytes and write nothing past its end.
void CopyWithin(uint8_t* out, uint32_t out_pos, uint32_t distance, uint32_t count) {
  if (count >= kLongMatch) {
    CopyLong(out + out_pos, distance, count);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[out_pos + i] = out[out_pos + i - distance];
  }
}

class GrowingOutput {
 public:
  explicit GrowingOutput(ByteStream& stream) : stream_(stream) {}

  void Literal(uint32_t out_pos, uint8_t byte) {
    stream_.SetPosition(out_pos);
    stream_.Write(&byte, 1);
  }
  void Match(uint32_t out_pos, uint32_t distance, uint32_t count) {
    const int64_t end = int64_t{out_pos} + count;
    if (end > ByteStream::kMaxSize) throw EStreamError();
    stream_.SetSize(end);
    CopyWithin(stream_.Data(), out_pos, distance, count);
  }

 private:
  ByteStream& stream_;
};

// Every token takes from Remaining what it adds, so nothing passes the
// known size that the capacity holds.
class FixedOutput {
 public:
  FixedOutput(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}

  void Literal(uint32_t out_pos, uint8_t byte) {
    VORTANIX_INVARIANT(out_pos < capacity_);
    data_[out_pos] = byte;
  }
  void Match(uint32_t out_pos, uint32_t distance, uint32_t count) {
    VORTANIX_INVARIANT(uint64_t{out_pos} + count <= capacity_);
    CopyWithin(data_, out_pos, distance, count);
  }

 private:
  uint8_t* const data_;
  const size_t capacity_;
};

// One token; an overrun writes the diagnostic line and waits for Enter.
template <typename Output>
TokenEnd DecodeOneToken(DecoderState& state, ByteStream& image, Output& output, Console& console) {
  const TokenEnd end = StepToken(state, image, output);
  if (end == TokenEnd::kOverrun) {
    console.WriteConsoleLine(kOverrunDiagnostic);
    console.WaitForEnter();
  }
  return end;
}

// Length fields up to this wide give lengths of at least 2 without wrapping.
constexpr uint32_t kKnownSizeLengthBits = 30;

// Sets the output's size to OutPos on every way out.
class SizeFollowsOutPos {
 public:
  SizeFollowsOutPos(ByteStream& output, const DecoderState& state)
      : output_(output), state_(state) {}
  ~SizeFollowsOutPos() { output_.SetSize(state_.OutPos); }
  SizeFollowsOutPos(const SizeFollowsOutPos&) = delete;
  SizeFollowsOutPos& operator=(const SizeFollowsOutPos&) = delete;

 private:
  ByteStream& output_;
  const DecoderState& state_;
};

}  // namespace

std::optional<uint32_t> KnownOutputSize(const DecoderState& state) {
  if (state.Remaining == 0 || state.Remaining > kMaxDecompressedSize ||
      state.LengthBits > kKnownSizeLengthBits ||
      uint64_t{state.OutPos} + state.Remaining > ByteStream::kMaxSize) {
    return std::nullopt;
  }
  return state.OutPos + state.Remaining;
}

BufferDecoder::BufferDecoder(DecoderState& state, ByteStream& image, uint8_t* out, size_t capacity,
                             Console& console, const DecodeOptions& options)
    : state_(state),
      image_(image),
      out_(out),
      console_(console),
      capacity_(capacity),
      path_(options.Path),
      fast_stretches_(options.FastStretches) {
  const std::optional<uint32_t> size = KnownOutputSize(state);
  if (!size || capacity < *size) {
    throw std::invalid_argument("BufferDecoder: the output's size is not known, or too large");
  }
  if (path_ == DecodePath::kFast) fast_ = std::make_unique<FastPath>(image, out, capacity, options);
}

BufferDecoder::~BufferDecoder() = default;

bool BufferDecoder::RunFastPath(uint32_t limit) {
  if (fast_stretches_ == nullptr) return fast_->Run(state_, limit);
  const bool resumed = fast_->Paused();
  const DecoderState before = state_;
  const bool paused = fast_->Run(state_, limit);
  if (!resumed && !(state_ == before)) ++*fast_stretches_;
  return paused;
}

DecodeStatus BufferDecoder::Decode(uint32_t limit) {
  FixedOutput output(out_, capacity_);
  for (;;) {
    if (state_.OutPos >= limit) return DecodeStatus::kPaused;
    if (fast_ != nullptr && RunFastPath(limit)) return DecodeStatus::kPaused;
    const TokenEnd end = DecodeOneToken(state_, image_, output, console_);
    if (end != TokenEnd::kContinue) {
      return end == TokenEnd::kComplete ? DecodeStatus::kComplete : DecodeStatus::kOverrun;
    }
  }
}

DecodeEnd DecodeTokens(DecoderState& state, ByteStream& image, ByteStream& output, Console& console,
                       const DecodeOptions& options) {
  const SizeFollowsOutPos size_follows(output, state);
  // The whole output is usually known up front: reserving it once spares the
  // per-byte growth, and the storage never moves.
  if (const std::optional<uint32_t> size = KnownOutputSize(state)) {
    output.Reserve(*size);
    BufferDecoder decoder(state, image, output.Data(), static_cast<size_t>(output.Capacity()),
                          console, options);
    return decoder.Decode() == DecodeStatus::kComplete ? DecodeEnd::kComplete : DecodeEnd::kOverrun;
  }
  // A wrapped or crafted Remaining, or lengths that may be 0 or 1: the output
  // grows as it goes, and the fast path takes none of it.
  GrowingOutput growing(output);
  TokenEnd end;
  do {
    end = DecodeOneToken(state, image, growing, console);
  } while (end == TokenEnd::kContinue);
  return end == TokenEnd::kComplete ? DecodeEnd::kComplete : DecodeEnd::kOverrun;
}

}  // namespace vortanix

// The fast path: the longest stretch from the DecoderState on that the parser
// can take whole, parsed in chunks and stitched into the true parse, and
// the consumers of that parse.
//
// The stretch (stretch.h) is where the stream's words follow one another in
// the image, with Remaining within the decompressed size. Its tokens are
// parsed in chunks, on worker threads where the stretch is long enough, and
// stitched where each chunk's speculative parse meets the true one. A
// StretchParse hands the true parse out in runs; FastPath executes them into
// the output, and the token trace counts them.
//
// Promises: the runs stop before any token that ends decoding (Remaining
// reaching 0 or an overrun) or fails (a source outside the output), and at
// the stretch's end; what Store leaves in the DecoderState is exactly what
// the step-by-step decoder leaves after the same tokens.
#ifndef VORTANIX_DECODER_FAST_PATH_H_
#define VORTANIX_DECODER_FAST_PATH_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/byte_stream.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "decoder/token_parser.h"

namespace vortanix {

// Parse stretches shorter than this (in bits) use no worker thread: below
// it, handing chunks over costs more than the workers save (figures in the
// README).
inline constexpr uint64_t kParallelMinBits = uint64_t{1} << 19;

class ChunkedParse;

// The true parse of one stretch, in runs.
class StretchParse {
 public:
  // The stretch from `state` on, or null where there is none. `image` must
  // stay as it is while the parse lives.
  static std::unique_ptr<StretchParse> Open(const DecoderState& state, const ByteStream& image,
                                            const DecodeOptions& options);
  ~StretchParse();
  StretchParse(const StretchParse&) = delete;
  StretchParse& operator=(const StretchParse&) = delete;

  // The next run of the true parse, or false once the stretch is over. A
  // run's sequences and literals stay valid until the next call.
  bool Next(TrueRun& run);

  // OutPos, Remaining and the reader's fields after the runs handed out.
  void Store(DecoderState& state) const;
  uint32_t OutPos() const { return out_pos_; }
  uint32_t Remaining() const { return remaining_; }
  // LengthBits is 0: every match is 2 bytes long.
  bool TwoByteMatches() const { return geometry_.LengthBits() == 0; }

 private:
  StretchParse(const ParseGeometry& geometry, uint64_t start, uint64_t chunk_bits, unsigned threads,
               const DecoderState& state, const uint8_t* image);
  // Hands `taken` out as the next run.
  void Hand(const TrueRun& taken, TrueRun& run);

  const ParseGeometry geometry_;
  std::unique_ptr<ChunkedParse> parse_;
  const uint8_t* image_;
  const uint32_t base_;   // BlockBase where the stretch starts
  const uint8_t budget_;  // and BlockBudget
  uint64_t pos_;          // where the true parse stands
  uint32_t out_pos_;
  uint32_t remaining_;
  bool cut_ = false;
  uint64_t chunk_ = 0;              // the chunk in hand
  ParsedChunk* held_ = nullptr;     // its parse, until it is released
  bool chunk_run_pending_ = false;  // its run from `meet_` comes next
  TokenMark meet_{};
};

// The fast path of a decode into memory of `capacity` bytes at `out`, which
// holds the output decoded so far: executes the runs of each stretch, and
// can pause between them.
class FastPath {
 public:
  FastPath(const ByteStream& image, uint8_t* out, size_t capacity, const DecodeOptions& options);
  ~FastPath();
  FastPath(const FastPath&) = delete;
  FastPath& operator=(const FastPath&) = delete;

  // Decodes the stretch from `state` on, or goes on with the one that it
  // paused in: returns true when it paused, with OutPos at `limit` or past
  // it and the stretch not over, and false when the stretch is over (or
  // there is none). Either way `state` is exact. Between a pause and the next
  // call nothing may change `state`.
  bool Run(DecoderState& state, uint32_t limit);
  // Paused in a stretch: the next Run goes on with it.
  bool Paused() const { return stretch_ != nullptr; }

 private:
  void Execute(const TrueRun& run, uint32_t out_pos, bool two_byte_matches);

  const ByteStream& image_;
  uint8_t* const out_;
  const size_t capacity_;
  const DecodeOptions options_;
  const bool streamed_;
  std::unique_ptr<StretchParse> stretch_;  // the stretch paused in
};

}  // namespace vortanix

#endif  // VORTANIX_DECODER_FAST_PATH_H_

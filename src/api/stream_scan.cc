#include "api/stream_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortanix {
namespace {

// A stream is first decoded from a small image and, only when it reads past
// that, again from one this many times larger: most streams in a container
// are small, and copying a large image for each would cost more than the
// scan itself (a magic every 8 bytes copied 64 KiB each).
constexpr size_t kFirstImage = size_t{2} << 10;
constexpr size_t kImageGrowth = 8;

// The bytes [Start(), End()) of the source, read on demand into one buffer
// that holds the largest image and one read.
class Window {
 public:
  // Not filled: only the pages that reads reach become resident.
  explicit Window(ByteSource& source)
      : source_(source), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

  uint64_t Start() const { return start_; }
  uint64_t End() const { return start_ + length_; }
  const uint8_t* At(uint64_t offset) const { return buffer_.get() + (offset - start_); }

  // Holds the `count` bytes from `offset` (Start() to End()) on, or as many as
  // the source still has; returns how many are held. `count` is at most the
  // largest image.
  size_t Hold(uint64_t offset, size_t count) {
    if (offset - start_ + count > kCapacity) Drop(offset);
    const size_t wanted = static_cast<size_t>(offset - start_) + count;
    while (length_ < wanted && !ended_) {
      // No more than wanted: bytes read past it could not be skipped as a hole.
      const size_t got = source_.Read(buffer_.get() + length_, wanted - length_);
      if (got == 0) {
        ended_ = true;
      } else {
        length_ += got;
      }
    }
    return static_cast<size_t>(std::min<uint64_t>(count, End() - offset));
  }

  // Forgets the bytes before `offset` (Start() to End()).
  void Drop(uint64_t offset) {
    const auto kept = static_cast<size_t>(End() - offset);
    std::memmove(buffer_.get(), At(offset), kept);
    start_ = offset;
    length_ = kept;
  }

  // Passes over the zeros that the source knows of right behind End(). Only
  // for a buffer that holds too little to start a magic: no magic can run
  // into zeros.
  void SkipZeros() {
    if (ended_ || length_ >= sizeof(kMagic)) return;
    const uint64_t zeros = source_.ZerosAhead();
    if (zeros == 0) return;
    start_ = End() + source_.Skip(zeros);
    length_ = 0;
  }

  // Passes over the source up to `offset`, before anything was read.
  void SkipTo(uint64_t offset) {
    start_ = source_.Skip(offset);
    if (start_ < offset) ended_ = true;
  }

  // Reads the source to its end; returns its size.
  uint64_t Drain() {
    const uint64_t end = End();
    if (ended_) return end;
    uint64_t passed = 0;
    for (;;) {
      const uint64_t step = source_.Skip(std::numeric_limits<uint64_t>::max() - end - passed);
      if (step == 0) break;
      passed += step;
    }
    ended_ = true;
    return end + passed;
  }

 private:
  static constexpr size_t kCapacity = kStreamImageLimit + kScanReadSize;

  ByteSource& source_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t start_ = 0;
  size_t length_ = 0;
  bool ended_ = false;
};

// Decodes the stream at `offset`, which must lie in the window.
ScannedStream DecodeHere(Window& window, uint64_t offset, bool count_tokens, bool keep_output,
                         size_t first_image) {
  ScannedStream found;
  found.Offset = offset;
  const DecodeRequest request{HeaderPlace::kImageStart, count_tokens, keep_output};
  for (size_t size = first_image;;
       size = std::min<size_t>(size * kImageGrowth, kStreamImageLimit)) {
    const size_t held = window.Hold(offset, size);
    // Either the container ends inside this image, or it is the largest one:
    // then it is the image the stream really has.
    const bool whole = held < size || size == kStreamImageLimit;
    ByteStream image;
    image.Write(window.At(offset), static_cast<int32_t>(held));
    image.SetPosition(0);
    try {
      found.Decoded = DecodeRecordingFailure(image, request);
    } catch (const ENotVortanix&) {
      return found;
    }
    found.Recognised = true;
    // A fetch past a cut image says nothing yet: the bytes behind the cut
    // may hold the stream's rest.
    if (!found.Decoded.ImageRanOut || whole) return found;
  }
}

uint64_t EndOf(const ScannedStream& stream) {
  return stream.Offset + (stream.Recognised ? stream.Decoded.Extent : 0);
}

}  // namespace

std::string OutcomeName(const WholeFileDecode& decoded) {
  if (decoded.Failure) return std::string(FailureWord(decoded.Failure->Kind));
  std::string name;
  const auto add = [&](bool happened, const char* word) {
    if (!happened) return;
    if (!name.empty()) name += '+';
    name += word;
  };
  add(decoded.WrappedOntoHeader, "wrap");
  add(decoded.BudgetExhausted, "budget");
  add(decoded.Overrun, "overrun");
  return name.empty() ? "ok" : name;
}

std::string OutcomeName(const ScannedStream& stream) {
  return stream.Recognised ? OutcomeName(stream.Decoded)
                           : std::string(FailureWord(ErrorKind::kNotVortanix));
}

const uint8_t* FindMagic(const uint8_t* begin, const uint8_t* end) {
  if (end - begin < static_cast<ptrdiff_t>(sizeof(kMagic))) return nullptr;
  const uint8_t* p = begin;
#if defined(__SSE2__)
  // Sixteen starts at a time: the first and the last letter of the magic
  // must both match, which random bytes do once in 65,536 starts, so the
  // full comparison is rare and the loop runs at memory speed whatever the
  // data (memchr for the first letter alone stops every 256 bytes).
  constexpr ptrdiff_t kLastLetter = sizeof(kMagic) - 1;
  const __m128i first = _mm_set1_epi8(static_cast<char>(kMagic[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(kMagic[kLastLetter]));
  for (; end - p >= 16 + kLastLetter; p += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kLastLetter));
    auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
    for (; candidates != 0; candidates &= candidates - 1) {
      const uint8_t* const start = p + std::countr_zero(candidates);
      if (std::memcmp(start, kMagic, sizeof(kMagic)) == 0) return start;
    }
  }
#endif
  const uint8_t* const last_start = end - sizeof(kMagic);
  for (; p <= last_start; ++p) {
    p = static_cast<const uint8_t*>(
        std::memchr(p, kMagic[0], static_cast<size_t>(last_start - p) + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p, kMagic, sizeof(kMagic)) == 0) return p;
  }
  return nullptr;
}

uint64_t ScanEachStream(ByteSource& source, bool count_tokens, bool keep_output,
                        const StreamSink& sink) {
  Window window(source);
  uint64_t from = 0;
  for (;;) {
    const size_t held = window.Hold(from, kScanReadSize);
    const uint8_t* const begin = window.At(from);
    const uint8_t* const hit = FindMagic(begin, begin + held);
    if (hit == nullptr) {
      if (held < kScanReadSize) break;  // the source has ended
      // The last bytes may begin a magic that the next read completes.
      from += held - (sizeof(kMagic) - 1);
      window.Drop(from);
      window.SkipZeros();
      from = std::max(from, window.Start());
      continue;
    }
    const uint64_t offset = from + static_cast<uint64_t>(hit - begin);
    ScannedStream found = DecodeHere(window, offset, count_tokens, keep_output, kFirstImage);
    sink(found);
    // The magic cannot overlap itself: no letter of it repeats its start.
    from = offset + sizeof(kMagic);
  }
  return window.End();
}

ScanResult ScanStreams(ByteSource& source, bool count_tokens, const StreamSink& sink) {
  ScanResult result;
  result.ContainerSize =
      ScanEachStream(source, count_tokens, static_cast<bool>(sink), [&](ScannedStream& found) {
        if (sink) sink(found);
        found.Decoded.Output = ByteStream();
        result.Streams.push_back(std::move(found));
      });

  // Offsets are in increasing order; each stream's slack runs to the first
  // one at or behind its end.
  std::vector<uint64_t> offsets;
  offsets.reserve(result.Streams.size());
  for (const ScannedStream& stream : result.Streams) offsets.push_back(stream.Offset);
  for (size_t i = 0; i < result.Streams.size(); ++i) {
    const uint64_t end = EndOf(result.Streams[i]);
    const auto next =
        std::lower_bound(offsets.begin() + static_cast<ptrdiff_t>(i) + 1, offsets.end(), end);
    result.Streams[i].After = (next == offsets.end() ? result.ContainerSize : *next) - end;
  }
  return result;
}

ScannedStream DecodeStreamAt(ByteSource& source, uint64_t offset, bool count_tokens,
                             bool keep_output) {
  Window window(source);
  window.SkipTo(offset);
  ScannedStream found;
  found.Offset = offset;
  if (window.Start() == offset) {
    found = DecodeHere(window, offset, count_tokens, keep_output, kStreamImageLimit);
  }
  const uint64_t size = window.Drain();
  const uint64_t end = EndOf(found);
  found.After = size > end ? size - end : 0;
  return found;
}

}  // namespace vortanix

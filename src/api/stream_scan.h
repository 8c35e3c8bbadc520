// Vortanix streams inside a bigger file: the stream at a given offset, and a
// scan that finds every one.
//
// A container (an archive, a disc image, an executable) may hold streams at
// any offset. Each is decoded from an image that begins at its header, as if
// the file began there: the header must be at the image's start (no prefix
// test at 32), and the image runs to the container's end. The reader never
// fetches a byte kStreamImageLimit or more past the header, so no image is
// loaded beyond that: decoding does not change, and memory stays bounded.
//
// The container is read once, from start to end, through a ByteSource, in
// memory of about kStreamImageLimit plus one read of kScanReadSize, so that
// containers of any size can be scanned; holes that the source reports are
// passed over without being read, since the magic holds no zero byte.
#ifndef VORTANIX_API_STREAM_SCAN_H_
#define VORTANIX_API_STREAM_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/whole_file.h"
#include "common/byte_source.h"
#include "decoder/reader_geometry.h"

namespace vortanix {

inline constexpr uint32_t kStreamImageLimit = kMaxStreamImage;
inline constexpr size_t kScanReadSize = size_t{1} << 20;

struct ScannedStream {
  uint64_t Offset = 0;  // of the header in the container
  // False when fewer than 48 bytes follow the offset: nothing was decoded,
  // and Decoded holds only defaults.
  bool Recognised = false;
  // As DecodeRecordingFailure gives it, with the header at image position 0.
  WholeFileDecode Decoded;
  // Bytes of the container behind the extent: up to the next stream found at
  // or after the extent's end, or up to the container's end.
  uint64_t After = 0;
};

struct ScanResult {
  std::vector<ScannedStream> Streams;  // in offset order, without their outputs
  uint64_t ContainerSize = 0;
};

// Hears of each stream as soon as it is decoded, with its output; After is
// not known yet. The output may be moved away.
using StreamSink = std::function<void(ScannedStream& stream)>;

// Takes every offset of `source` at which the magic starts as a stream and
// hands each to `sink` as soon as it is decoded, in offset order, with its
// output when `keep_output` (DecodeRequest::KeepOutput); nothing of a stream
// is kept after, so memory stays bounded whatever the number of streams.
// After is left 0: it runs to the next stream found at or after the extent's
// end, which the caller tells from the offsets that follow. Returns the
// container's size. Throws what the source or the sink throws; a stream that
// fails to decode is handed on, not thrown.
uint64_t ScanEachStream(ByteSource& source, bool count_tokens, bool keep_output,
                        const StreamSink& sink);

// As ScanEachStream, and every stream is also recorded, without its output,
// with its After: memory grows with the number of streams.
ScanResult ScanStreams(ByteSource& source, bool count_tokens, const StreamSink& sink = {});

// The stream whose header is at byte `offset` of `source`, which is passed
// over up to it and then read to its end. Not Recognised when fewer than 48
// bytes lie there (also when the source is shorter than `offset`), or when
// the magic is not at `offset`. `keep_output`: as DecodeRequest::KeepOutput.
ScannedStream DecodeStreamAt(ByteSource& source, uint64_t offset, bool count_tokens,
                             bool keep_output = true);

// How a stream ended, in one word for a table: "ok", or "overrun", "wrap"
// and "budget" joined by '+' as they happened, or the failure: "corrupt",
// "too-large", "out-of-memory", and "not-vortanix" for a stream not
// recognised.
std::string OutcomeName(const WholeFileDecode& decoded);
std::string OutcomeName(const ScannedStream& stream);

// The first magic in [begin, end), or nullptr.
const uint8_t* FindMagic(const uint8_t* begin, const uint8_t* end);

}  // namespace vortanix

#endif  // VORTANIX_API_STREAM_SCAN_H_

// The decoders that the benchmark compares, each producing the decoded bytes
// of one corpus in a freshly allocated buffer, so that every contestant pays
// for the allocation and first touch of its output alike.
//
// Promises: every decode function returns exactly the decoded bytes or
// throws vortanix::Exception; none of them prints anything.
#ifndef VORTANIX_BENCH_CONTESTANTS_H_
#define VORTANIX_BENCH_CONTESTANTS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/byte_stream.h"
#include "decoder/token_decoder.h"

namespace vortanix::bench {

// An output buffer allocated without being filled first.
struct Buffer {
  std::unique_ptr<uint8_t[]> Bytes;
  size_t Size = 0;
  std::span<const uint8_t> View() const { return {Bytes.get(), Size}; }
};

// The project's decoder on one Vortanix file. The image is loaded once;
// every Decode restores it to the file's bytes, runs PrepareDecoder on it and
// decodes into a new output stream, as the tool does after loading.
class VortanixDecoder {
 public:
  explicit VortanixDecoder(std::span<const uint8_t> file);
  // Throws when the file is not a Vortanix file or the decode overruns.
  ByteStream Decode(const DecodeOptions& options);

 private:
  ByteStream image_;
  int32_t file_size_;
};

std::vector<uint8_t> DeflateLevel6(std::span<const uint8_t> data);
Buffer Inflate(std::span<const uint8_t> compressed, size_t decoded_size);

std::vector<uint8_t> Lz4Compress(std::span<const uint8_t> data);
Buffer Lz4Decompress(std::span<const uint8_t> compressed, size_t decoded_size);

// The floor: a plain copy of the decoded bytes.
Buffer CopyBytes(std::span<const uint8_t> data);

}  // namespace vortanix::bench

#endif  // VORTANIX_BENCH_CONTESTANTS_H_

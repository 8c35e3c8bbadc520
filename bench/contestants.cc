/*
 * Wraps each benchmarked decoder in a call that returns freshly decoded bytes or throws Exception.
 * The project's decoder runs through VortanixDecoder, zlib and LZ4 through compress and decompress
 * pairs, and a plain copy serves as the floor. The compressing functions run once, outside timing,
 * and return vectors trimmed to the exact size. The decoding functions allocate their output
 * through Allocate, so every contestant starts from uninitialized memory of the decoded size.
 * VortanixDecoder keeps one image of the file and resets its size and position at the start of
 * each Decode, because a decode leaves both changed.
 */
#include "contestants.h"

#include <lz4.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>

#include "common/console.h"
#include "common/errors.h"
#include "decoder/decoder_state.h"

namespace vortanix::bench {
namespace {

Buffer Allocate(size_t size) {
  // make_unique_for_overwrite leaves the bytes untouched, as malloc does for
  // the decoder's stream; a zero-filled buffer would pre-fault the pages.
  return Buffer{std::make_unique_for_overwrite<uint8_t[]>(size), size};
}

// LZ4's API counts bytes in int, so any size above INT_MAX throws, with `what` naming the input,
// instead of wrapping to a negative count.
int CheckedInt(size_t size, const char* what) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw Exception(std::string(what) + ": too large for LZ4");
  }
  return static_cast<int>(size);
}

}  // namespace

// file_size_ keeps the file's length as the int32_t that Write is given; it is the size each
// Decode cuts the image back to.
VortanixDecoder::VortanixDecoder(std::span<const uint8_t> file)
    : file_size_(static_cast<int32_t>(file.size())) {
  image_.Write(file.data(), file_size_);
}

ByteStream VortanixDecoder::Decode(const DecodeOptions& options) {
  // PrepareDecoder only appends padding; cutting it off restores the file.
  image_.SetSize(file_size_);
  image_.SetPosition(0);
  // The state is value-initialized on every call, so nothing carries over from an earlier decode.
  DecoderState state{};
  if (PrepareDecoder(image_, state) == NotVortanix) throw Exception("not a Vortanix file");
  ByteStream output;
  QuietConsole console;
  // Any end other than kComplete throws, so a returned stream is always a full decode.
  if (DecodeTokens(state, image_, output, console, options) != DecodeEnd::kComplete) {
    throw Exception("the decode overran");
  }
  return output;
}

std::vector<uint8_t> DeflateLevel6(std::span<const uint8_t> data) {
  // compressBound gives the worst-case size, so compress2 cannot run out of room; it rewrites size
  // with the bytes actually written, and the resize keeps only those.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> compressed(size);
  if (compress2(compressed.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) !=
      Z_OK) {
    throw Exception("zlib compress2 failed");
  }
  compressed.resize(size);
  return compressed;
}

Buffer Inflate(std::span<const uint8_t> compressed, size_t decoded_size) {
  Buffer out = Allocate(decoded_size);
  // size goes in as the capacity of out and comes back as the bytes written; a short result also
  // throws, so out always holds exactly decoded_size bytes.
  uLongf size = static_cast<uLongf>(decoded_size);
  if (uncompress(out.Bytes.get(), &size, compressed.data(),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      size != decoded_size) {
    throw Exception("zlib uncompress failed");
  }
  return out;
}

std::vector<uint8_t> Lz4Compress(std::span<const uint8_t> data) {
  const int source_size = CheckedInt(data.size(), "data");
  // The buffer is sized by LZ4_compressBound for the worst case; a result of zero or less means
  // failure.
  std::vector<uint8_t> compressed(static_cast<size_t>(LZ4_compressBound(source_size)));
  const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                        reinterpret_cast<char*>(compressed.data()), source_size,
                                        static_cast<int>(compressed.size()));
  if (size <= 0) throw Exception("LZ4_compress_default failed");
  compressed.resize(static_cast<size_t>(size));
  return compressed;
}

Buffer Lz4Decompress(std::span<const uint8_t> compressed, size_t decoded_size) {
  Buffer out = Allocate(decoded_size);
  // LZ4_decompress_safe never writes past the given capacity and returns a negative count on
  // malformed input; a count other than decoded_size also throws.
  const int size = LZ4_decompress_safe(
      reinterpret_cast<const char*>(compressed.data()), reinterpret_cast<char*>(out.Bytes.get()),
      CheckedInt(compressed.size(), "compressed data"), CheckedInt(decoded_size, "decoded data"));
  if (size < 0 || static_cast<size_t>(size) != decoded_size) {
    throw Exception("LZ4_decompress_safe failed");
  }
  return out;
}

Buffer CopyBytes(std::span<const uint8_t> data) {
  Buffer out = Allocate(data.size());
  std::memcpy(out.Bytes.get(), data.data(), data.size());
  return out;
}

}  // namespace vortanix::bench

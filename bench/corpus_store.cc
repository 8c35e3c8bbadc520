/*
 * Keeps each corpus as a raw file and its packed file in a cache directory. The pair is loaded
 * when it checks out; otherwise it is built, fitted, packed and written. LoadOrBuildCorpus reads
 * both files and accepts them only through Consistent; otherwise it calls the builder and then
 * PackToFit. PackToFit cuts the raw bytes in place until the packed stream fits kStreamBudget, so
 * the stored raw file always matches what was packed. Both files are then written through
 * WriteWholeFile, and the widths in the returned Corpus come from bytes 12 and 13 of the packed
 * file.
 */
#include "corpus_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "common/errors.h"
#include "decoder/decoder_state.h"
#include "decoder/reader_geometry.h"
#include "encoder/encoder.h"

namespace vortanix::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxPackAttempts = 8;

std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // The file is opened at its end (ate), so tellg gives the length; if the full read fails, the
  // result is nullopt, never a short vector.
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) return std::nullopt;
  return bytes;
}

// Writes beside the target and renames, so an interrupted run leaves no torn file.
void WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // The temporary file sits beside the target, so the rename stays on one file system. close
  // flushes before the stream state is checked, so write errors are caught.
  const fs::path temporary = fs::path(path).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw Exception("cannot write " + temporary.string() + ": " + std::strerror(errno));
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) throw Exception("cannot rename " + temporary.string() + ": " + error.message());
}

uint32_t HeaderSize(const std::vector<uint8_t>& file) {
  // Reads bytes 9 to 11 of the header as a 24-bit big-endian number, which Consistent compares
  // with the raw length; for example, 0x01 0x00 0x00 gives 65536.
  return static_cast<uint32_t>(file[9]) << 16 | static_cast<uint32_t>(file[10]) << 8 | file[11];
}

// A cached pair is used only when the file is ours, describes exactly the raw
// bytes and still fits the format.
bool Consistent(const std::vector<uint8_t>& raw, const std::vector<uint8_t>& packed) {
  // The length check comes first, guarding the reads that follow. The FitDecompressedSize
  // comparison rejects a raw size that is over the limit or inside the wrap band.
  return packed.size() >= kMinFileSize && std::equal(kMagic, kMagic + 8, packed.begin()) &&
         HeaderSize(packed) == raw.size() && FitDecompressedSize(raw.size()) == raw.size() &&
         packed.size() - kHeaderSize <= kStreamBudget;
}

void ShowProgress(const std::string& name, uint64_t done, uint64_t total) {
  // Progress is drawn only on a terminal, and \r rewrites the line in place; a total of 0 returns
  // early, before it could be divided by.
  if (isatty(STDERR_FILENO) == 0 || total == 0) return;
  std::fprintf(stderr, "\rpacking %s: %3u%%", name.c_str(),
               static_cast<unsigned>(done * 100 / total));
}

// Packs a prefix of `raw` that fits, cutting `raw` down to it.
std::vector<uint8_t> PackToFit(const std::string& name, std::vector<uint8_t>& raw) {
  // Starts from the largest size that fits; each failed attempt shrinks it, for at most
  // kMaxPackAttempts attempts.
  size_t size = FitDecompressedSize(raw.size());
  EncodeOptions options;
  options.Progress = [&name](const EncodeProgress& progress) {
    ShowProgress(name, progress.Done, progress.Total);
  };
  for (int attempt = 0; attempt < kMaxPackAttempts; ++attempt) {
    raw.resize(size);
    // next defaults to a 10% cut, which is used when the encoder refuses the data.
    size_t next = size - size / 10;
    try {
      EncodeResult result = EncodeFile(raw, options);
      ShowProgress(name, 1, 1);
      if (isatty(STDERR_FILENO) != 0) std::fputc('\n', stderr);
      const size_t stream = result.File.size() - kHeaderSize;
      if (stream <= kStreamBudget) return std::move(result.File);
      // The stream grows about in proportion to the data; aim a little low.
      next = static_cast<size_t>(static_cast<double>(size) * 0.99 *
                                 static_cast<double>(kStreamBudget) / static_cast<double>(stream));
      std::fprintf(stderr, "%s: a stream of %zu bytes exceeds the block budget; trying %zu bytes\n",
                   name.c_str(), stream, next);
    } catch (const EncodeError& refusal) {
      std::fprintf(stderr, "%s: %s; trying %zu bytes\n", name.c_str(), refusal.what(), next);
    }
    // Taking the minimum with size - 1 forces progress even when next is not smaller, and the fit
    // keeps the new size outside the wrap band.
    size = FitDecompressedSize(std::min(next, size - 1));
  }
  throw Exception("cannot pack corpus " + name + " within the format's limits");
}

}  // namespace

bool InWrapBand(size_t size) {
  return WrapsAtRingEnd(size);
}

size_t FitDecompressedSize(size_t size) {
  size = std::min<size_t>(size, kMaxDecompressedSize);
  while (size > 0 && InWrapBand(size)) --size;
  return size;
}

Corpus LoadOrBuildCorpus(const std::string& name,
                         const std::function<std::vector<uint8_t>(size_t)>& build, size_t size,
                         const fs::path& directory, bool rebuild) {
  const fs::path raw_path = directory / (name + ".raw");
  const fs::path packed_path = directory / (name + ".vtx");
  Corpus corpus;
  corpus.Name = name;
  std::optional<std::vector<uint8_t>> raw;
  std::optional<std::vector<uint8_t>> packed;
  if (!rebuild) {
    raw = ReadWholeFile(raw_path);
    packed = ReadWholeFile(packed_path);
  }
  // A missing file, a failed read or a mismatch in either file rebuilds both.
  if (raw && packed && Consistent(*raw, *packed)) {
    corpus.Raw = std::move(*raw);
    corpus.Packed = std::move(*packed);
  } else {
    corpus.Raw = build(size);
    if (corpus.Raw.empty()) throw Exception("no data for corpus " + name + " on this machine");
    corpus.Packed = PackToFit(name, corpus.Raw);
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) throw Exception("cannot create " + directory.string() + ": " + error.message());
    // The raw file is written after packing, so it holds the possibly cut bytes that were packed.
    WriteWholeFile(raw_path, corpus.Raw);
    WriteWholeFile(packed_path, corpus.Packed);
  }
  corpus.DistanceBits = corpus.Packed[12];
  corpus.LengthBits = corpus.Packed[13];
  return corpus;
}

}  // namespace vortanix::bench

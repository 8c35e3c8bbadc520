// The benchmark corpora as the benchmarks use them: the original bytes and
// their Vortanix file, packed by the project's compressor at its automatic
// widths and cached on disk, because packing takes far longer than a run.
//
// Promises: a corpus always fits the format. Its size is at most the largest
// decompressed size, lies outside the band of sizes whose ring end falls on a
// block boundary (reading would wrap into the header), and its stream fits
// into the words that the reader's block budget lets it fetch; a corpus that
// does not is cut down from its end until it does. The cache holds
// <name>.raw and <name>.vtx; a missing, unreadable or inconsistent pair is
// built again, and a new pair replaces the old one only when complete.
#ifndef VORTANIX_BENCH_CORPUS_STORE_H_
#define VORTANIX_BENCH_CORPUS_STORE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vortanix::bench {

// Stream bytes that the reader can fetch: 8,188 words from the first block
// and 8,192 from each of the next 254.
inline constexpr size_t kStreamBudget = 8'355'824;

struct Corpus {
  std::string Name;
  std::vector<uint8_t> Raw;     // the original bytes
  std::vector<uint8_t> Packed;  // the whole Vortanix file
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
};

// True when a decompressed size puts the ring end on a block boundary.
bool InWrapBand(size_t size);

// The largest size not above `size` that the header can carry and that lies
// outside the wrap band.
size_t FitDecompressedSize(size_t size);

// The corpus `name` from `directory`, or built with `build(size)`, fitted,
// packed and stored there when the cache has no valid copy or `rebuild` is set.
// Throws vortanix::Exception when the data cannot be packed at all or the
// cache cannot be written.
Corpus LoadOrBuildCorpus(const std::string& name,
                         const std::function<std::vector<uint8_t>(size_t)>& build, size_t size,
                         const std::filesystem::path& directory, bool rebuild);

}  // namespace vortanix::bench

#endif  // VORTANIX_BENCH_CORPUS_STORE_H_

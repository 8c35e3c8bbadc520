// A mutator that knows the Vortanix file format, for the fuzz targets whose
// input is a whole file.
//
// Byte mutations alone rarely keep a header, hardly ever lay out tokens whose
// fields make sense, and never grow a stream to a block boundary, a wrap or
// the end of the block budget. These do: they keep or make a header, draw
// widths across 0..255 with weight on 0..24, declare mostly small sizes with
// some large ones (the wrap band of a block among them), rewrite, insert and
// delete whole tokens of either kind, and lay the stream's end, the wrap and
// the block boundaries close to one another, up to a spent budget (about
// 8.4 MB of stream). Part of the calls are left to the plain byte mutations.
//
// Every draw comes from `seed`, so a mutation can be repeated; the draws
// are in mutation_draws.h, the tokens' layout in mutation_tokens.h.
#ifndef VORTANIX_FUZZ_FILE_MUTATOR_H_
#define VORTANIX_FUZZ_FILE_MUTATOR_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace vortanix::fuzz {

// The plain byte mutations (libFuzzer's LLVMFuzzerMutate under the fuzzer):
// mutates data[0, size) in place within max_size bytes, returns the new size.
using ByteMutator = size_t (*)(uint8_t* data, size_t size, size_t max_size);

// The largest file that the mutations make: a full block budget of stream
// behind a prefix and a header, with a few words to spare.
inline constexpr size_t kLargestMutatedFile = 8'400'000;

// Mutates the file in data[0, size) in place, within max_size bytes, and
// returns its new size.
size_t MutateFile(uint8_t* data, size_t size, size_t max_size, uint32_t seed, ByteMutator bytes);

// Writes into out[0, max_out) a file made of two: the header of one with the
// stream of the other, or the tokens of one up to some point followed by the
// other's from some point on. Returns its size.
size_t CrossOverFiles(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t* out,
                      size_t max_out, uint32_t seed, ByteMutator bytes);

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_FILE_MUTATOR_H_

// The format-aware mutator and cross-over as libFuzzer's hooks, for the
// targets whose input is one whole Vortanix file. Linked only into the
// libFuzzer builds, which provide LLVMFuzzerMutate.

#include <cstddef>
#include <cstdint>

#include "file_mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  return vortanix::fuzz::MutateFile(data, size, max_size, seed, LLVMFuzzerMutate);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1,
                                            const uint8_t* data2, size_t size2, uint8_t* out,
                                            size_t max_out_size, unsigned int seed) {
  return vortanix::fuzz::CrossOverFiles({data1, size1}, {data2, size2}, out, max_out_size, seed,
                                        LLVMFuzzerMutate);
}

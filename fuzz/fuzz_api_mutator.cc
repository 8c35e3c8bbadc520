// fuzz_api's libFuzzer hooks: a file behind a byte 0 that is even goes to the
// format-aware mutator; the encoding inputs, data behind three bytes of
// settings, take the plain byte mutations. Now and then an input changes
// from one kind to the other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "file_mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

bool DecodesFile(const uint8_t* data, size_t size) {
  return size > 0 && (data[0] & 1) == 0;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  if (size == 0 || max_size < 2) return LLVMFuzzerMutate(data, size, max_size);
  if (seed % 64 == 0) {
    data[0] ^= 1;
    return size;
  }
  if (!DecodesFile(data, size)) return LLVMFuzzerMutate(data, size, max_size);
  return 1 + vortanix::fuzz::MutateFile(data + 1, size - 1, max_size - 1, seed, LLVMFuzzerMutate);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1,
                                            const uint8_t* data2, size_t size2, uint8_t* out,
                                            size_t max_out_size, unsigned int seed) {
  if (max_out_size < 2 || size1 == 0) return 0;
  if (DecodesFile(data1, size1) && DecodesFile(data2, size2)) {
    out[0] = data1[0];
    return 1 + vortanix::fuzz::CrossOverFiles({data1 + 1, size1 - 1}, {data2 + 1, size2 - 1},
                                              out + 1, max_out_size - 1, seed, LLVMFuzzerMutate);
  }
  // The first input up to some point, the second from some point on.
  const size_t head = std::min<size_t>(1 + seed % size1, max_out_size);
  std::memcpy(out, data1, head);
  const size_t from = size2 == 0 ? 0 : (seed / 7) % size2;
  const size_t tail = std::min(size2 - from, max_out_size - head);
  if (tail > 0) std::memcpy(out + head, data2 + from, tail);
  return head + tail;
}

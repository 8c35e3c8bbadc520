// fuzz_scan's libFuzzer hooks: a container is mutated by putting streams and
// false magics at any offset, by the format-aware mutations of one stream
// inside it, by cutting it short, or by the plain byte mutations.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/decoder_state.h"
#include "file_mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using vortanix::kMagic;
using vortanix::kMinFileSize;

// The magics in the container.
std::vector<size_t> Magics(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> found;
  for (size_t i = 0; i + sizeof(kMagic) <= bytes.size(); ++i) {
    if (std::memcmp(bytes.data() + i, kMagic, sizeof(kMagic)) == 0) found.push_back(i);
  }
  return found;
}

size_t Emit(const std::vector<uint8_t>& bytes, uint8_t* data, size_t max_size) {
  const size_t size = std::min(bytes.size(), max_size);
  if (size > 0) std::memcpy(data, bytes.data(), size);
  return size;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::minstd_rand rng(seed);
  const auto below = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  std::vector<uint8_t> bytes(data, data + size);
  const std::vector<size_t> magics = Magics(bytes);
  switch (below(6)) {
    case 0: {  // a false magic, or one near the end
      const size_t at = below(bytes.size() + 1);
      bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), std::begin(kMagic),
                   std::end(kMagic));
      break;
    }
    case 1:
    case 2: {  // one stream mutated where it stands, up to the next magic
      if (magics.empty()) return LLVMFuzzerMutate(data, size, max_size);
      const size_t k = below(magics.size());
      const size_t start = magics[k];
      const size_t end = k + 1 < magics.size() ? magics[k + 1] : bytes.size();
      std::vector<uint8_t> stream(bytes.begin() + static_cast<ptrdiff_t>(start),
                                  bytes.begin() + static_cast<ptrdiff_t>(end));
      const size_t room =
          max_size > bytes.size() - stream.size() ? max_size - (bytes.size() - stream.size()) : 0;
      if (room < kMinFileSize) return LLVMFuzzerMutate(data, size, max_size);
      // Room to grow into, within what the container may still take.
      stream.resize(std::min<size_t>(room, std::max<size_t>(2 * stream.size(), 4096)));
      const size_t mutated =
          vortanix::fuzz::MutateFile(stream.data(), end - start, stream.size(),
                                     static_cast<uint32_t>(rng()), LLVMFuzzerMutate);
      stream.resize(mutated);
      bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(start),
                  bytes.begin() + static_cast<ptrdiff_t>(end));
      bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(start), stream.begin(), stream.end());
      break;
    }
    case 3: {  // a copy of one stream at another offset
      if (magics.empty()) return LLVMFuzzerMutate(data, size, max_size);
      const size_t k = below(magics.size());
      const size_t end = k + 1 < magics.size() ? magics[k + 1] : bytes.size();
      const std::vector<uint8_t> stream(bytes.begin() + static_cast<ptrdiff_t>(magics[k]),
                                        bytes.begin() + static_cast<ptrdiff_t>(end));
      const size_t at = below(bytes.size() + 1);
      bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), stream.begin(), stream.end());
      break;
    }
    case 4:  // cut short, most often inside a stream
      if (!magics.empty() && below(2) == 0) {
        const size_t start = magics[below(magics.size())];
        bytes.resize(std::min(bytes.size(), start + below(bytes.size() - start + 1)));
      } else {
        bytes.resize(below(bytes.size() + 1));
      }
      break;
    default:
      return LLVMFuzzerMutate(data, size, max_size);
  }
  return Emit(bytes, data, max_size);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1,
                                            const uint8_t* data2, size_t size2, uint8_t* out,
                                            size_t max_out_size, unsigned int seed) {
  // The first container up to some point, the second from some point on.
  std::minstd_rand rng(seed);
  const size_t head = std::min<size_t>(size1 == 0 ? 0 : rng() % (size1 + 1), max_out_size);
  if (head > 0) std::memcpy(out, data1, head);
  const size_t from = size2 == 0 ? 0 : rng() % (size2 + 1);
  const size_t tail = std::min(size2 - from, max_out_size - head);
  if (tail > 0) std::memcpy(out + head, data2 + from, tail);
  return head + tail;
}

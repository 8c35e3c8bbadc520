// The cap that the fuzz options put on a single allocation, and the token at
// which a decode really needs more than it.
//
// Under the sanitizers every allocation above the cap fails, and ByteStream
// turns the failure into EOutOfMemory. A request at or below the cap always
// succeeds, so an EOutOfMemory ending is right only where a token needs an
// output larger than the cap; one anywhere else would be runaway growth
// hidden as a normal failure.
#ifndef VORTANIX_FUZZ_ALLOCATION_CAP_H_
#define VORTANIX_FUZZ_ALLOCATION_CAP_H_

#include <cstdint>
#include <optional>
#include <span>

#include "decoder/decoder_state.h"

namespace vortanix::fuzz {

// max_allocation_size_mb in sanitizer_options.cc.
inline constexpr int64_t kAllocationCap = int64_t{64} << 20;

struct CapExceeded {
  int64_t Request = 0;   // the output size that the token needs
  DecoderState State{};  // as the step-by-step decoder leaves it when the request fails
};

// Walks the tokens of `file` as the step-by-step decoder reads them, storing
// no byte, up to the first match whose output would pass the cap. Nothing
// when decoding ends before that: complete, overrun, or another failure.
std::optional<CapExceeded> FirstRequestOverCap(std::span<const uint8_t> file);

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_ALLOCATION_CAP_H_

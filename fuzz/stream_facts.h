// What a walk of a decode's fields sees, for the targets that hold the
// library's reports about a stream to what the reader really did.
#ifndef VORTANIX_FUZZ_STREAM_FACTS_H_
#define VORTANIX_FUZZ_STREAM_FACTS_H_

#include <cstdint>
#include <span>

namespace vortanix::fuzz {

struct StreamFacts {
  bool ReadHeader = false;  // a word was fetched from the header itself, after a wrap
  bool Starved = false;     // a field needed bits after the block budget was spent
  // Bytes from the header to the end of the last word fetched, or to the
  // ring's end once reading has wrapped, and never past the file's end.
  uint32_t Extent = 0;
};

// Walks the decode of `file`, a Vortanix file, as the step-by-step decoder
// reads it, up to where that decoder ends or fails.
StreamFacts ObserveStream(std::span<const uint8_t> file);

}  // namespace vortanix::fuzz

#endif  // VORTANIX_FUZZ_STREAM_FACTS_H_

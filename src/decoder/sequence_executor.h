// The executor: all the byte work of the fast path. It copies a parse's
// literal runs and matches into the output, in wide chunks that may write
// past their end into room that later bytes overwrite.
//
// Promises: the bytes are exactly those that the step-by-step decoder writes
// for the same tokens. The caller guarantees what the parser has checked:
// every match's source lies in the output (1 <= Distance <= bytes before it),
// and, for the fast copies, that the output has kCopySlop bytes of room past
// the run's last byte and the literals kLiteralSlop readable bytes past
// their last.
#ifndef VORTANIX_DECODER_SEQUENCE_EXECUTOR_H_
#define VORTANIX_DECODER_SEQUENCE_EXECUTOR_H_

#include <cstdint>

#include "decoder/token_parser.h"

namespace vortanix {

// Executes `count` sequences; `literals` and `out` move on with the bytes
// taken and written, and `output` is where the output starts. `streamed`:
// the output is large enough for copies past the caches.
// `two_byte_matches`: every match is 2 bytes long (LengthBits 0).
void ExecuteSequences(const Sequence* sequences, uint32_t count, const uint8_t*& literals,
                      const uint8_t* output, uint8_t*& out, bool streamed, bool two_byte_matches);

// As ExecuteSequences, but writes nothing past the last sequence's end and
// reads nothing past the last literal: for the output's last bytes.
void ExecuteSequencesExactly(const Sequence* sequences, uint32_t count, const uint8_t*& literals,
                             uint8_t*& out);

}  // namespace vortanix

#endif  // VORTANIX_DECODER_SEQUENCE_EXECUTOR_H_

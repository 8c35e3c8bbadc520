// The width search's memory budget: what the tables of a parse may still
// take while the search holds its other tables, so that a whole compression
// stays below kEncoderPeakBytesPerByte (encoder.h).
//
// Promises: a run keeps to about 11.5 bytes per byte of data, the data
// included, and never less than 64 MiB in all, besides its small tables. It
// holds the data, a window's distances (3 bytes a byte) and lengths (a
// quarter of a byte), the stream of the best pair so far and, while they are
// kept for wide windows, the whole data's sorted suffixes (6 bytes a byte);
// ParseRoom is what is left, 0 when nothing is.
#ifndef VORTANIX_ENCODER_SEARCH_BUDGET_H_
#define VORTANIX_ENCODER_SEARCH_BUDGET_H_

#include <cstdint>

namespace vortanix {

uint64_t ParseRoom(uint64_t data_bytes, uint64_t stream_bytes, bool holds_sorted);

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_SEARCH_BUDGET_H_

// The one read and the one write loop over a descriptor: every file, pipe
// and console stream of the tools is read and written through these.
#ifndef VORTANIX_PLATFORM_DESCRIPTOR_IO_H_
#define VORTANIX_PLATFORM_DESCRIPTOR_IO_H_

#include <cstddef>
#include <cstdint>

namespace vortanix {

// Stores all `size` bytes to descriptor `fd`, at `offset` when it is not
// negative (the file position is then left alone), else at the file
// position; partial writes are continued and large data goes in steps, so
// that an interrupt is served between them. Returns 0 when everything is
// stored, else the errno of the refused write, or -1 when the system stored
// nothing more without one. Throws nothing and allocates nothing, for the
// callers that may not (inside a NamingWindow, a writer thread).
int StoreAll(int fd, const uint8_t* data, size_t size, int64_t offset = -1) noexcept;

// Writes all `size` bytes to descriptor `fd`, continuing partial writes.
// Throws EWriteError when the system stores nothing more, with the system's
// reason where it gave one.
void WriteDescriptor(int fd, const uint8_t* data, size_t size);

// One read of at most `count` bytes, at `offset` when it is not negative
// (the file position is then left alone), else at the file position.
// Returns what the system delivered, 0 at the end; interrupted reads are
// repeated. Throws EReadError with the system's reason when it refuses.
size_t ReadDescriptor(int fd, uint8_t* destination, size_t count, int64_t offset = -1);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_DESCRIPTOR_IO_H_

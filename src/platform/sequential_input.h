// An input read from start to end in pieces, for work that must not hold a
// whole file in memory: finding the streams inside a container of any size.
//
// A front end on an open InputFile, which opened and holds the input (a
// shared lock on a regular file while it is read, the same messages).
// Regular files are read with pread, passed over with a seek and report
// their holes, so that a sparse container's gigabytes of nothing are never
// read; anything else (a pipe, a device, standard input from a pipe) is read
// and discarded in order.
#ifndef VORTANIX_PLATFORM_SEQUENTIAL_INPUT_H_
#define VORTANIX_PLATFORM_SEQUENTIAL_INPUT_H_

#include <cstddef>
#include <cstdint>

#include "common/byte_source.h"
#include "platform/input_file.h"

namespace vortanix {

class SequentialInput final : public ByteSource {
 public:
  // Reads `input` from where it stands; it is closed at the end as the
  // InputFile closes it (standard input stays open).
  explicit SequentialInput(InputFile input);
  ~SequentialInput() override;
  SequentialInput(const SequentialInput&) = delete;
  SequentialInput& operator=(const SequentialInput&) = delete;

  // Throws EReadError when the system refuses a read.
  size_t Read(uint8_t* destination, size_t count) override;
  uint64_t Skip(uint64_t count) override;
  uint64_t ZerosAhead() override;

 private:
  void Describe();

  InputFile input_;
  int fd_ = -1;
  bool regular_ = false;  // positioned reads within a size known at the open
  uint64_t position_ = 0;
  uint64_t size_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_SEQUENTIAL_INPUT_H_

#include "platform/sequential_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/errors.h"
#include "platform/descriptor_io.h"

namespace vortanix {

SequentialInput::SequentialInput(InputFile input) : input_(std::move(input)), fd_(input_.Fd()) {
  Describe();
}

SequentialInput::~SequentialInput() {
  // Positioned reads leave the file offset alone: move it on as far as this
  // input was read, as a plain read would have, for standard input's next
  // reader.
  if (regular_) ::lseek(fd_, static_cast<off_t>(position_), SEEK_SET);
}

void SequentialInput::Describe() {
  struct stat info;
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // Standard input may have been read partly by whoever handed it over.
  const off_t start = ::lseek(fd_, 0, SEEK_CUR);
  if (start < 0 || start > info.st_size) return;
  regular_ = true;
  position_ = static_cast<uint64_t>(start);
  size_ = static_cast<uint64_t>(info.st_size);
}

size_t SequentialInput::Read(uint8_t* destination, size_t count) {
  const size_t got =
      ReadDescriptor(fd_, destination, count, regular_ ? static_cast<int64_t>(position_) : -1);
  position_ += got;
  return got;
}

uint64_t SequentialInput::Skip(uint64_t count) {
  if (regular_) {
    const uint64_t passed = position_ < size_ ? std::min(count, size_ - position_) : 0;
    position_ += passed;
    return passed;
  }
  uint8_t scratch[65536];
  uint64_t passed = 0;
  while (passed < count) {
    const size_t got =
        Read(scratch, static_cast<size_t>(std::min<uint64_t>(sizeof(scratch), count - passed)));
    if (got == 0) break;
    passed += got;
  }
  return passed;
}

uint64_t SequentialInput::ZerosAhead() {
  if (!regular_ || position_ >= size_) return 0;
  // The file position moves, but reads are positioned, so nothing relies on it.
  const off_t data = ::lseek(fd_, static_cast<off_t>(position_), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? size_ - position_ : 0;
  return std::min(static_cast<uint64_t>(data), size_) - position_;
}

}  // namespace vortanix

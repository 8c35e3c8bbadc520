// The shared write loop: partial writes continued, large data in steps, a
// refused write reported.
#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DescriptorTest, WritesAll) {
  cli::WorkDir dir;
  std::string bytes;
  // i * 7 wraps in a char, so three million bytes cycle through every byte value, enough that the
  // data goes out in steps.
  for (int i = 0; i < 3000000; ++i) bytes += static_cast<char>(i * 7);
  const int out = ::open(dir.Abs("data").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  WriteDescriptor(out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ::close(out);
  EXPECT_TRUE(Read(dir.Abs("data")) == bytes);
  // A descriptor of -1 makes the write fail, and that failure surfaces as EWriteError.
  EXPECT_THROW(WriteDescriptor(-1, reinterpret_cast<const uint8_t*>(bytes.data()), 1), EWriteError);
}

}  // namespace
}  // namespace vortanix

// Test bytes into a ByteStream, positioned at 0 as a loaded file is, and a
// ByteStream's content back out.
#ifndef VORTANIX_TESTS_SUPPORT_BYTE_STREAMS_H_
#define VORTANIX_TESTS_SUPPORT_BYTE_STREAMS_H_

#include <cstdint>
#include <vector>

#include "common/byte_stream.h"

namespace vortanix::testing {

inline ByteStream StreamOf(const std::vector<uint8_t>& bytes) {
  ByteStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

inline std::vector<uint8_t> BytesOf(const ByteStream& stream) {
  return {stream.Data(), stream.Data() + stream.Size()};
}

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_SUPPORT_BYTE_STREAMS_H_

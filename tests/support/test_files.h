// Builders for small Vortanix images used across the unit tests.
#ifndef VORTANIX_TESTS_TEST_FILES_H_
#define VORTANIX_TESTS_TEST_FILES_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/byte_stream.h"
#include "support/stream_builder.h"

namespace vortanix::testing {

// A 16-byte header: the magic, then size and widths.
inline std::vector<uint8_t> Header(uint32_t size, uint8_t distance_bits, uint8_t length_bits,
                                   uint8_t byte8 = 0, uint8_t byte14 = 0, uint8_t byte15 = 0) {
  // Bytes 9 to 11 hold `size` most significant byte first, and higher bits are dropped: 300 gives
  // 00 01 2C, and 0x01020304 gives 02 03 04.
  return {'V',
          'o',
          'r',
          't',
          'a',
          'n',
          'i',
          'x',
          byte8,
          static_cast<uint8_t>(size >> 16),
          static_cast<uint8_t>(size >> 8),
          static_cast<uint8_t>(size),
          distance_bits,
          length_bits,
          byte14,
          byte15};
}

// Parts are appended in list order, and an empty list gives an empty vector.
inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The position is set back to 0 after the write, so a reader starts at the first byte.
inline ByteStream StreamOf(const std::vector<uint8_t>& bytes) {
  ByteStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

// Copies Size() bytes from Data() whatever the stream's current position.
inline std::vector<uint8_t> BytesOf(const ByteStream& stream) {
  return {stream.Data(), stream.Data() + stream.Size()};
}

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_TEST_FILES_H_

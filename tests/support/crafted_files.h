// Vortanix files and token streams built by hand, for the tests and the seed
// corpora that craft their inputs. Depends on nothing of the project, so the
// black-box suites use it as well as the unit tests.
//
// A stream is 32-bit words stored most significant byte first, the first word
// right after the 16-byte header, written by StreamBits.
#ifndef VORTANIX_TESTS_SUPPORT_CRAFTED_FILES_H_
#define VORTANIX_TESTS_SUPPORT_CRAFTED_FILES_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/stream_bits.h"

namespace vortanix::testing {

// The least length of a Vortanix file, counted from its header.
inline constexpr size_t kMinFileLength = 48;

// The 16 header bytes: the magic, byte 8, the decompressed size in 24 bits
// (most significant byte first), the two widths, bytes 14 and 15.
inline std::vector<uint8_t> Header(uint32_t size, uint8_t distance_bits, uint8_t length_bits,
                                   uint8_t byte8 = 0, uint8_t byte14 = 0, uint8_t byte15 = 0) {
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

// Appends tokens and fields to a stream, and keeps what its tokens decode to.
// A field that does not fit its width is a mistake in the test and throws
// std::invalid_argument; nothing is cut to fit silently.
class StreamBuilder {
 public:
  // Literals and raw fields only.
  StreamBuilder() = default;
  // Matches too, with fields of these widths (0 to 32).
  StreamBuilder(uint32_t distance_bits, uint32_t length_bits) {
    if (distance_bits > 32 || length_bits > 32) {
      throw std::invalid_argument("match fields are written only up to 32 bits");
    }
    widths_ = {static_cast<uint8_t>(distance_bits), static_cast<uint8_t>(length_bits)};
  }

  // A raw field of `width` bits (0 to 32): a flag alone, a field of all
  // ones, a match of another width. What follows it decodes as the test says.
  StreamBuilder& Field(uint32_t value, uint32_t width) {
    expected_known_ = false;
    return Put(value, width);
  }

  StreamBuilder& Literal(uint8_t byte) {
    Put(1, 1).Put(byte, 8);
    expected_.push_back(byte);
    return *this;
  }
  StreamBuilder& Literals(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) Literal(byte);
    return *this;
  }
  StreamBuilder& Literals(std::string_view text) {
    for (const char c : text) Literal(static_cast<uint8_t>(c));
    return *this;
  }

  // A match of `distance` bytes back and `length` bytes, stored as the reader
  // reads it: distance - 1 and length - 2, wrapping in 32 bits. So distance 0
  // is a distance field of all ones, and lengths 0 and 1 need a length field
  // of 32 bits.
  StreamBuilder& Match(uint32_t distance, uint32_t length) {
    if (!widths_) throw std::logic_error("a match needs the stream's widths");
    Put(0, 1).Put(distance - 1, widths_->Distance).Put(length - 2, widths_->Length);
    if (distance == 0 || distance > expected_.size() || length < 2) {
      expected_known_ = false;
    } else {
      for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = expected_[expected_.size() - distance];
        expected_.push_back(byte);
      }
    }
    return *this;
  }

  uint8_t DistanceBits() const { return Widths().Distance; }
  uint8_t LengthBits() const { return Widths().Length; }

  // The words so far, the last one filled up with zero bits.
  std::vector<uint8_t> Bytes() const { return bits_.ToBytes((bits_.Appended() + 31) / 32 * 4); }

  // What the tokens decode to, each match copied byte by byte (an
  // overlapping match repeats its last `distance` bytes), whatever the size
  // in the header. After a raw field, or a match that reaches before the
  // output or is shorter than 2 bytes, the test states the output itself.
  std::vector<uint8_t> Expected() const {
    if (!expected_known_) {
      throw std::logic_error("raw fields or an ill-formed match: the output is not known");
    }
    return expected_;
  }

 private:
  struct MatchWidths {
    uint8_t Distance;
    uint8_t Length;
  };

  const MatchWidths& Widths() const {
    if (!widths_) throw std::logic_error("the stream was made without widths");
    return *widths_;
  }

  StreamBuilder& Put(uint32_t value, uint32_t width) {
    if (width > 32 || (width < 32 && value >> width != 0)) {
      throw std::invalid_argument("field does not fit its width");
    }
    bits_.Append(value, width);
    return *this;
  }

  std::optional<MatchWidths> widths_;
  StreamBits bits_;
  std::vector<uint8_t> expected_;
  bool expected_known_ = true;
};

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A whole file: `prefix` (nothing, or what stands before a header at 32),
// the header, the stream, and zero bytes after it up to 48 bytes from the
// header on. The padding counts from the header, so a file decodes the same
// behind a prefix as without one.
inline std::vector<uint8_t> VortanixFile(const std::vector<uint8_t>& header,
                                         const std::vector<uint8_t>& stream,
                                         const std::vector<uint8_t>& prefix = {}) {
  std::vector<uint8_t> file = Concat({prefix, header, stream});
  if (file.size() < prefix.size() + kMinFileLength) file.resize(prefix.size() + kMinFileLength, 0);
  return file;
}

// The same with the header for `size` at the stream's widths.
inline std::vector<uint8_t> VortanixFile(uint32_t size, const StreamBuilder& stream,
                                         const std::vector<uint8_t>& prefix = {}) {
  return VortanixFile(Header(size, stream.DistanceBits(), stream.LengthBits()), stream.Bytes(),
                      prefix);
}

// The two 48-byte example files, byte for byte. The first decodes to
// "ababababab"; the second decodes one literal "a", then its match overruns.
inline std::vector<uint8_t> ExampleFile() {
  return VortanixFile(Header(10, 4, 4), {0x03, 0x09, 0x8A, 0xC3});
}
inline std::vector<uint8_t> OverrunExampleFile() {
  return VortanixFile(Header(5, 4, 4), {0x00, 0x01, 0x00, 0xC3});
}

// Bytes as the black-box suites hold file contents.
inline std::string AsString(std::span<const uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace vortanix::testing

#endif  // VORTANIX_TESTS_SUPPORT_CRAFTED_FILES_H_

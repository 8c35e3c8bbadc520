// Small Vortanix files made from tokens, for feeding the tool.
//
// The stream is 32-bit words stored most significant byte first, the first
// word right after the 16-byte header. Fields are appended from bit 0 of a
// word upwards; a field that does not fit puts its high bits in the top of
// the current word and its low bits at the bottom of the next one.
#ifndef VORTANIX_TESTS_CLI_CRAFTED_FILES_H_
#define VORTANIX_TESTS_CLI_CRAFTED_FILES_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/stream_builder.h"

namespace vortanix::cli {

// One token: a literal byte, or a match of `Distance` bytes back and
// `Length` bytes long (stored with their biases of 1 and 2, wrapping).
struct Token {
  bool IsLiteral;
  uint8_t Byte;
  uint32_t Distance;
  uint32_t Length;
};

inline Token Literal(char byte) {
  return {true, static_cast<uint8_t>(byte), 0, 0};
}
inline Token Match(uint32_t distance, uint32_t length) {
  return {false, 0, distance, length};
}

inline std::vector<Token> Literals(std::string_view text) {
  std::vector<Token> tokens;
  for (const char c : text) tokens.push_back(Literal(c));
  return tokens;
}

inline std::vector<Token> Join(std::initializer_list<std::vector<Token>> parts) {
  std::vector<Token> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The words of a StreamBuilder as a string of bytes.
inline std::string StreamBytes(const testing::StreamBuilder& stream) {
  const std::vector<uint8_t> bytes = stream.Bytes();
  return {bytes.begin(), bytes.end()};
}

// Appends the low `width` bits of `field`; a field wider than its width is a
// mistake in the test.
inline void PutField(testing::StreamBuilder& stream, uint32_t field, unsigned width) {
  if (width > 32 || (width < 32 && field >> width != 0)) {
    throw std::invalid_argument("field does not fit its width");
  }
  stream.Field(field, width);
}

inline std::string TokenStream(const std::vector<Token>& tokens, unsigned distance_bits,
                               unsigned length_bits) {
  testing::StreamBuilder stream;
  for (const Token& token : tokens) {
    PutField(stream, token.IsLiteral ? 1 : 0, 1);
    if (token.IsLiteral) {
      PutField(stream, token.Byte, 8);
    } else {
      PutField(stream, token.Distance - 1, distance_bits);
      PutField(stream, token.Length - 2, length_bits);
    }
  }
  return StreamBytes(stream);
}

inline std::string Header(uint32_t decompressed_size, uint8_t distance_bits, uint8_t length_bits) {
  std::string header = "Vortanix";
  header += '\0';
  header += static_cast<char>(decompressed_size >> 16);
  header += static_cast<char>(decompressed_size >> 8);
  header += static_cast<char>(decompressed_size);
  header += static_cast<char>(distance_bits);
  header += static_cast<char>(length_bits);
  header += std::string(2, '\0');
  return header;
}

// Header and stream, padded with zero bytes to `min_length` (a Vortanix file
// has at least 48 bytes).
inline std::string VortanixFile(uint32_t decompressed_size, uint8_t distance_bits,
                                uint8_t length_bits, const std::vector<Token>& tokens,
                                size_t min_length = 48) {
  std::string file = Header(decompressed_size, distance_bits, length_bits) +
                     TokenStream(tokens, distance_bits, length_bits);
  if (file.size() < min_length) file.resize(min_length, '\0');
  return file;
}

// What well-formed tokens decode to: each match copied byte by byte, so an
// overlapping match repeats its last `Distance` bytes.
inline std::string Expand(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& token : tokens) {
    if (token.IsLiteral) {
      out += static_cast<char>(token.Byte);
      continue;
    }
    if (token.Distance == 0 || token.Distance > out.size()) {
      throw std::invalid_argument("match reaches before the output");
    }
    for (uint32_t i = 0; i < token.Length; ++i) out += out[out.size() - token.Distance];
  }
  return out;
}

// The two 48-byte example files, byte for byte. The first decodes to
// "ababababab"; the second decodes one literal "a", then its match overruns.
inline std::string ExampleFile() {
  return Header(10, 4, 4) + std::string("\x03\x09\x8A\xC3", 4) + std::string(28, '\0');
}
inline std::string OverrunExampleFile() {
  return Header(5, 4, 4) + std::string("\x00\x01\x00\xC3", 4) + std::string(28, '\0');
}

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_CLI_CRAFTED_FILES_H_

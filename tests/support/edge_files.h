// Vortanix files at the reader's edges: a stream that wraps onto its header,
// and one that needs more than the block budget, each beside a twin that
// reaches the same crossing with its very last word and so loses nothing.
//
// Sizes: with HeaderBase 0 the first block holds 32,752 stream bytes, and the
// reader fetches 8,188 + 254 * 8,192 = 2,088,956 words (66,846,592 bits) in
// all. Decompressed sizes of 32,721 to 32,752 put the wrap point at the first
// block boundary. All files use widths 0 and 0: a literal costs 9 bits, and a
// match (always distance 1, length 2) 1 bit.
#ifndef VORTANIX_TESTS_SUPPORT_EDGE_FILES_H_
#define VORTANIX_TESTS_SUPPORT_EDGE_FILES_H_

#include <cstdint>
#include <string>

#include "support/crafted_files.h"

namespace vortanix::edge {

inline constexpr uint64_t kBudgetBits = uint64_t{2088956} * 32;

// Literal bytes that are not all alike.
inline char LiteralByte(uint32_t i) {
  return static_cast<char>((i * 131u + (i >> 9)) & 0xFF);
}

inline std::string LiteralText(uint32_t count) {
  std::string text;
  text.reserve(count);
  for (uint32_t i = 0; i < count; ++i) text += LiteralByte(i);
  return text;
}

// `literals` literals, then `matches` matches, behind a header of `size`.
inline std::string WidthsZeroFile(uint32_t size, uint32_t literals, uint32_t matches) {
  testing::StreamBuilder stream(0, 0);
  for (uint32_t i = 0; i < literals; ++i) stream.Literal(static_cast<uint8_t>(LiteralByte(i)));
  for (uint32_t i = 0; i < matches; ++i) stream.Match(1, 2);
  return testing::AsString(testing::VortanixFile(size, stream));
}

// 32,740 literals need 36,833 stream bytes: reading wraps onto the header.
inline constexpr uint32_t kWrapSize = 32740;
inline std::string WrapOntoHeaderFile() {
  return WidthsZeroFile(kWrapSize, kWrapSize, 0);
}

// 28,896 literals and 1,928 matches make 32,752 bytes from 261,992 bits: the
// last of the 8,188 words is the one at block offset 0x7FFC, whose fetch
// crosses to the wrap point after every bit was read.
inline constexpr uint32_t kWrapAtLastWordSize = 32752;
inline std::string WrapAtLastWordFile() {
  return WidthsZeroFile(kWrapAtLastWordSize, 28896, 1928);
}
inline std::string WrapAtLastWordContent() {
  const std::string text = LiteralText(28896);
  return text + std::string(2 * 1928, text.back());
}

// 7,427,399 literals take 66,846,591 bits: one bit short of the budget, and
// the last word fetched is the budget's last.
inline constexpr uint32_t kBudgetAtLastWordSize = 7427399;
inline std::string BudgetAtLastWordFile() {
  return WidthsZeroFile(kBudgetAtLastWordSize, kBudgetAtLastWordSize, 0);
}
inline std::string BudgetAtLastWordContent() {
  return LiteralText(kBudgetAtLastWordSize);
}

// One literal more: its flag is the budget's last bit, its byte reads as 0,
// and every token after it is a match of the last byte (0), two at a time.
// The even size ends there; the odd one overruns with 1 byte left.
inline constexpr uint32_t kBudgetExceededSize = 7427400 + 1000;
inline constexpr uint32_t kBudgetExceededOddSize = kBudgetExceededSize + 1;
inline std::string BudgetExceededFile() {
  return WidthsZeroFile(kBudgetExceededSize, 7427400, 0);
}
inline std::string BudgetExceededOddFile() {
  return WidthsZeroFile(kBudgetExceededOddSize, 7427400, 0);
}
inline std::string BudgetExceededContent() {
  return LiteralText(kBudgetAtLastWordSize) + std::string(1001, '\0');
}

}  // namespace vortanix::edge

#endif  // VORTANIX_TESTS_SUPPORT_EDGE_FILES_H_

/*
 * Packs fields into 32-bit words from bit 0 upward; a field that straddles puts its high bits in
 * the current word and its low bits in the next. Each finished word leaves most significant byte
 * first, and Finish, called last, flushes the partly used word.
 */
#include "encoder/bit_writer.h"

#include <cstddef>

namespace vortanix {

void BitWriter::Reserve(uint64_t bits) {
  // Rounds up to whole words: 33 bits reserve 8 bytes.
  bytes_.reserve(static_cast<size_t>((bits + 31) / 32 * 4));
}

void BitWriter::Append(uint32_t field, uint32_t width) {
  if (width == 0) return;
  bit_count_ += width;
  if (width <= 32 - used_) {
    word_ |= static_cast<uint32_t>(uint64_t{field} << used_);
    used_ += width;
    return;
  }
  // The field straddles: its top `room` bits end the current word, the rest
  // start the next one.
  const uint32_t room = 32 - used_;
  const uint32_t rest = width - room;  // 1 to 32
  // Skipped when the word is full, since shifting by 32 is undefined.
  if (room > 0) word_ |= (field >> rest) << used_;
  WriteWord(word_);
  // Rest is 32 only when the word was already full; masking would then shift by 32.
  word_ = rest == 32 ? field : field & ((uint32_t{1} << rest) - 1);
  used_ = rest;
}

std::vector<uint8_t> BitWriter::Finish() && {
  if (used_ > 0) WriteWord(word_);
  word_ = 0;
  used_ = 0;
  return std::move(bytes_);
}

void BitWriter::WriteWord(uint32_t word) {
  bytes_.push_back(static_cast<uint8_t>(word >> 24));
  bytes_.push_back(static_cast<uint8_t>(word >> 16));
  bytes_.push_back(static_cast<uint8_t>(word >> 8));
  bytes_.push_back(static_cast<uint8_t>(word));
}

}  // namespace vortanix

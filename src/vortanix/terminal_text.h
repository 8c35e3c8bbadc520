// Text as a terminal lays it out: UTF-8 read one character at a time, and
// the columns each character takes, so that a line can be fitted to the
// terminal's width without cutting a character in two.
//
// Promises: malformed bytes count as one U+FFFD each, one column wide, and
// never swallow the bytes after them; wide East Asian characters take two
// columns, combining marks and zero-width spaces none.
#ifndef VORTANIX_VORTANIX_TERMINAL_TEXT_H_
#define VORTANIX_VORTANIX_TERMINAL_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vortanix {

// One UTF-8 character: its code point (U+FFFD for a malformed byte) and its
// length in bytes (at least 1).
struct Utf8Character {
  uint32_t CodePoint;
  size_t Length;
};

// The character of `text` that starts at `at` (< text.size()).
Utf8Character DecodeUtf8(std::string_view text, size_t at);

// Columns that one code point takes: 0, 1 or 2.
unsigned CodePointColumns(uint32_t code);

// Columns that `text` takes.
unsigned DisplayWidth(std::string_view text);

// The longest start and end of `text` within `columns`, in whole characters.
std::string_view HeadWithin(std::string_view text, unsigned columns);
std::string_view TailWithin(std::string_view text, unsigned columns);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_TERMINAL_TEXT_H_

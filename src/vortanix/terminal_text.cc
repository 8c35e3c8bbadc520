/*
 * Measures and trims UTF-8 text by terminal columns. DecodeUtf8 reads one character; any byte that
 * cannot start or complete a sequence yields U+FFFD with length 1, so callers always move forward.
 * CodePointColumns gives 0, 1 or 2 columns from fixed ranges. DisplayWidth, HeadWithin and
 * TailWithin walk the text with these two, summing widths or cutting at a column limit without
 * splitting a character.
 */
#include "vortanix/terminal_text.h"

#include <vector>

namespace vortanix {

Utf8Character DecodeUtf8(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  uint32_t code = lead;
  // For example, "é" is C3 A9: lead C3 gives length 2 and code 0x03, then (0x03 << 6) | 0x29 gives
  // 0xE9.
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    code = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0x80) {
    return {0xFFFD, 1};
  }
  // Leads 0xF8 and above fall into the three-byte branch and are turned away here.
  if (length > 1 && lead >= 0xF8) return {0xFFFD, 1};
  // A sequence cut off at the end of the text yields U+FFFD for its lead byte alone.
  if (at + length > text.size()) return {0xFFFD, 1};
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

unsigned CodePointColumns(uint32_t code) {
  if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F)) return 0;
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                    (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
                    (code >= 0x20000 && code <= 0x3FFFD);
  return wide ? 2 : 1;
}

unsigned DisplayWidth(std::string_view text) {
  unsigned width = 0;
  for (size_t at = 0; at < text.size();) {
    const Utf8Character c = DecodeUtf8(text, at);
    width += CodePointColumns(c.CodePoint);
    at += c.Length;
  }
  return width;
}

std::string_view HeadWithin(std::string_view text, unsigned columns) {
  size_t at = 0;
  unsigned used = 0;
  while (at < text.size()) {
    const Utf8Character c = DecodeUtf8(text, at);
    // Stops before a character that would overflow. With 3 columns, "a" plus a wide character fits
    // exactly, and the next character ends the head.
    if (used + CodePointColumns(c.CodePoint) > columns) break;
    used += CodePointColumns(c.CodePoint);
    at += c.Length;
  }
  return text.substr(0, at);
}

std::string_view TailWithin(std::string_view text, unsigned columns) {
  std::vector<size_t> starts;
  // The starts are recorded going forward, so the tail can step back one whole character at a time
  // and always begins on a character start.
  for (size_t at = 0; at < text.size(); at += DecodeUtf8(text, at).Length) starts.push_back(at);
  unsigned used = 0;
  size_t from = text.size();
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    const unsigned width = CodePointColumns(DecodeUtf8(text, *it).CodePoint);
    // For example, "ab中" within 2 columns keeps 中 (2 columns); adding "b" would make 3, so the
    // tail is "中".
    if (used + width > columns) break;
    used += width;
    from = *it;
  }
  return text.substr(from);
}

}  // namespace vortanix

#include "vortanix/name_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vortanix {
namespace {

// The length of the valid UTF-8 character at `at` (shortest form, no
// surrogate, at most U+10FFFF), or 0.
size_t ValidLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The range the second byte must lie in rules out overlong forms,
  // surrogates and code points past U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendHex(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string NameText(std::string_view name) {
  // Most names need nothing: printable ASCII is copied as it stands.
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 0x20 && byte < 0x7F && c != '\\';
  });
  if (plain) return std::string(name);
  std::string out;
  out.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    const auto byte = static_cast<uint8_t>(name[at]);
    const size_t length = ValidLength(name, at);
    if (length == 0) {
      AppendHex(out, byte);
      ++at;
      continue;
    }
    if (length == 1) {
      switch (byte) {
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            AppendHex(out, byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
    } else if (length == 2 && byte == 0xC2 && static_cast<uint8_t>(name[at + 1]) < 0xA0) {
      // U+0080 to U+009F: C1 controls, which some terminals obey.
      AppendHex(out, byte);
      AppendHex(out, static_cast<uint8_t>(name[at + 1]));
    } else {
      out.append(name.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace vortanix

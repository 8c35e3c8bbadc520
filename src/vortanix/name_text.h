// How names (and the lines that carry them) are shown on a terminal or to a
// script: a name may hold any byte but the slash and zero, and shown raw a
// line feed in one would forge a line, an escape would drive the terminal.
//
// Valid UTF-8 that prints stays as it is (Japanese names included); a line
// feed, a tab and a carriage return show as "\n", "\t" and "\r", every other
// control character (C0, DEL and C1) and every byte that is not part of valid
// UTF-8 as "\xHH" (lower-case hex), and a backslash as "\\", so that the
// shown text tells the name apart from any other.
#ifndef VORTANIX_VORTANIX_NAME_TEXT_H_
#define VORTANIX_VORTANIX_NAME_TEXT_H_

#include <string>
#include <string_view>

namespace vortanix {

std::string NameText(std::string_view name);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_NAME_TEXT_H_

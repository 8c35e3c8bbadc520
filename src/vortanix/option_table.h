// The options of the `vortanix` tool, one row each: how it is spelled, what
// --help says of it, what it does to CliOptions and what it cannot go with.
// The parser, --help and the combination checks are all made from these
// rows, so that adding an option is adding a row (and its CliOptions field).
#ifndef VORTANIX_VORTANIX_OPTION_TABLE_H_
#define VORTANIX_VORTANIX_OPTION_TABLE_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vortanix/cli_options.h"

namespace vortanix {

// The groups of --help, in the order it shows them.
enum class HelpSection { kOperation, kOutput, kCompression, kStreams, kTrees, kOther };

// A set of ToolMode values, one bit each.
using ModeSet = uint8_t;

constexpr ModeSet ModeBit(ToolMode mode) {
  return static_cast<ModeSet>(1u << static_cast<unsigned>(mode));
}

inline constexpr ModeSet kEveryMode = ModeBit(ToolMode::kCompress) |
                                      ModeBit(ToolMode::kDecompress) | ModeBit(ToolMode::kTest) |
                                      ModeBit(ToolMode::kList);

// A usage error when the row's option and any of With (other rows, by their
// first long name) are in effect together.
struct OptionConflict {
  std::array<std::string_view, 2> With = {};
  std::string_view Message = {};
};

// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): fields in reading order; few rows
struct OptionRow {
  char Short = '\0';  // '\0': a long name only
  // Long[0] is the name --help shows; Long[1], when there is one, an alias.
  std::array<std::string_view, 2> Long = {};
  std::string_view Value = {};  // the value's name in --help ("FILE"); empty for a flag
  HelpSection Section = HelpSection::kOther;
  // --help's words for the option, wrapped to its width there; a '\n' starts
  // a line of its own.
  std::string_view Help = {};
  // Records the option in `options`; `spelling` is how it was written ("-T"
  // or "--threads"), for messages. Throws EUsageError for a bad value.
  void (*Apply)(CliOptions& options, std::string_view value, std::string_view spelling) = nullptr;
  // Whether the option holds after the whole command line: -k undoes --rm,
  // a later mode replaces an earlier one. nullptr: nothing is checked.
  bool (*InEffect)(const CliOptions& options) = nullptr;
  // The modes it belongs to, and the usage error in any other.
  ModeSet Modes = kEveryMode;
  std::string_view OutsideModes = {};
  std::array<OptionConflict, 2> Conflicts = {};
  // Not empty: the usage error when other than one FILE is given.
  std::string_view OneInputOnly = {};

  constexpr bool TakesValue() const { return !Value.empty(); }
};

// Every option, in the order of --help.
std::span<const OptionRow> OptionTable();

// The row with this long name, or nullptr.
const OptionRow* FindOption(std::string_view long_name);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_OPTION_TABLE_H_

/*
 * Checks ChooseOutput against a table of mode, -c, -o and input name, comparing each target's
 * shown name, its standard-output flag and its path.
 */
#include "vortanix/task_io.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vortanix {
namespace {

// -o first, then standard output (-c or standard input), then the name the
// mode derives from the input.
TEST(ChooseOutputTest, FollowsTheOptionsInOrder) {
  struct Case {
    ToolMode Mode;
    bool ToStdout;
    std::optional<std::string> OutputPath;
    const char* Input;
    const char* Shown;  // DisplayName of the target
  };
  // The rows show the derived names: compressing adds .vtx even to "a.vtx", decompressing drops
  // .vtx or else adds .out ("a" to "a.out"), and testing drops it. "-" as input or -c gives
  // "(stdout)" unless -o is set.
  const std::vector<Case> cases = {
      {ToolMode::kCompress, false, std::nullopt, "dir.d/notes", "dir.d/notes.vtx"},
      {ToolMode::kCompress, false, std::nullopt, "a.vtx", "a.vtx.vtx"},
      {ToolMode::kDecompress, false, std::nullopt, "dir.d/a.vtx", "dir.d/a"},
      {ToolMode::kDecompress, false, std::nullopt, "a", "a.out"},
      {ToolMode::kTest, false, std::nullopt, "a.vtx", "a"},
      {ToolMode::kCompress, true, std::nullopt, "notes", "(stdout)"},
      {ToolMode::kDecompress, false, std::nullopt, "-", "(stdout)"},
      {ToolMode::kDecompress, false, "out", "-", "out"},
      {ToolMode::kCompress, true, "out", "notes", "out"},
  };
  for (const Case& c : cases) {
    CliOptions options;
    options.Mode = c.Mode;
    options.ToStdout = c.ToStdout;
    options.OutputPath = c.OutputPath;
    const OutputTarget target = ChooseOutput(options, c.Input);
    EXPECT_EQ(DisplayName(target), c.Shown) << c.Input;
    // A target is standard output exactly when it shows "(stdout)", and its Path is then empty;
    // otherwise Path equals the shown name.
    EXPECT_EQ(target.ToStdout, std::string(c.Shown) == "(stdout)") << c.Input;
    EXPECT_EQ(target.Path, target.ToStdout ? "" : c.Shown) << c.Input;
  }
}

}  // namespace
}  // namespace vortanix

#include "vortanix/decode_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/crafted_files.h"
#include "support/scenario.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

using cli::InDir;
using cli::LineMatches;
using cli::SameTree;
using cli::Tree;
using cli::WorkDir;
using testing::AsString;

// The columns where the suite's two-file table does not reach: an empty
// output (no ratio), and every field at its widest.
TEST(ListTableTest, RowsAndTotalsKeepTheirColumns) {
  struct Case {
    std::string Row;
    std::string Expected;
  };
  const Case cases[] = {
      {ListRow({{0, 0, 0, 0}, 48}, "empty.vtx"),
       "     0             0  0/0               48      ---  empty.vtx\n"},
      {ListRow({{32, 16777215, 24, 24}, 18874416}, "a b.vtx"),
       "    32      16777215  24/24       18874416    1.125  a b.vtx\n"},
      {ListTotals(0, 96, 2),
       "                   0                    96      ---  (totals of 2 files)\n"},
      {ListTotals(123456789012, 48, 3),
       "        123456789012                    48    0.000  (totals of 3 files)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Row, c.Expected);
}

// -d and -t with -v: the summary line, the warnings before it in a fixed
// order, and no file from -t.
TEST(DecodeOneTest, ReportsEachFileAndWritesOnlyForDecompress) {
  struct Case {
    const char* Name;
    ToolMode Mode;
    std::string File;
    Outcome Result;
    std::vector<std::string> Warnings;  // in order
    std::string Summary;                // "{#}" for the time
  };
  const std::string kOverrun = "vortanix: {cwd}/f.vtx: warning: " + std::string(kOverrunWarning);
  const std::vector<Case> cases = {
      {"Test",
       ToolMode::kTest,
       AsString(testing::ExampleFile()),
       Outcome::kSuccess,
       {},
       "OK, 48 -> 10 bytes, widths 4/4, {#} s"},
      {"Decompress",
       ToolMode::kDecompress,
       AsString(testing::ExampleFile()),
       Outcome::kSuccess,
       {},
       "48 -> 10 bytes, widths 4/4, {#} s -> {cwd}/f"},
      {"TestAnOverrun",
       ToolMode::kTest,
       AsString(testing::OverrunExampleFile()),
       Outcome::kWarning,
       {kOverrun},
       "OK, 48 -> 1 bytes, widths 4/4, {#} s"},
      {"DecompressAnOverrun",
       ToolMode::kDecompress,
       AsString(testing::OverrunExampleFile()),
       Outcome::kWarning,
       {kOverrun},
       "48 -> 1 bytes, widths 4/4, {#} s -> {cwd}/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WorkDir dir;
    dir.Put("f.vtx", c.File);
    const Tree before = dir.Snapshot();
    CliOptions options;
    options.Mode = c.Mode;
    options.Level = Verbosity::kVerbose;
    const FileReport report = DecodeOne(options, dir.Abs("f.vtx"));

    EXPECT_EQ(report.Result, c.Result);
    ASSERT_EQ(report.Lines.size(), c.Warnings.size() + 1);
    for (size_t i = 0; i < c.Warnings.size(); ++i) {
      EXPECT_EQ(report.Lines[i], InDir(c.Warnings[i], dir));
    }
    EXPECT_TRUE(LineMatches(report.Lines.back(), "vortanix: {cwd}/f.vtx: " + c.Summary, dir));

    Tree expected = before;
    if (c.Mode == ToolMode::kDecompress) expected["f"] = dir.Read("f");
    EXPECT_TRUE(SameTree(expected, dir.Snapshot()));
    if (c.Mode == ToolMode::kDecompress) {
      EXPECT_EQ(dir.Read("f"), c.Result == Outcome::kSuccess ? "ababababab" : "a");
    }
  }
}

}  // namespace
}  // namespace vortanix

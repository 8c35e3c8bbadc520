/*
 * Tests DecodeOne, which with -t or -d decodes one packed file and reports it, and ListOne, which
 * decodes a file for its row in the -l table. The inputs are crafted packed files, among them an
 * example, one that overruns and one that is corrupt. DecodeOne cases check the outcome, the
 * ordered warnings, the verbose summary line and that only -d writes the decoded file. ListOne
 * cases check the one row in report.Listed, while the report itself stays a success without lines.
 */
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
  // The overrun warning line that the overrun cases expect before their summary.
  const std::string kOverrun = "vortanix: {cwd}/f.vtx: warning: " + std::string(kOverrunWarning);
  // The example file is 48 bytes and decodes to 10 ("ababababab"); the overrun one decodes to 1
  // byte ("a") with a warning and a kWarning outcome.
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
    // Taken before the run, so that the -t cases prove no file was written.
    const Tree before = dir.Snapshot();
    CliOptions options;
    options.Mode = c.Mode;
    options.Level = Verbosity::kVerbose;
    const FileReport report = DecodeOne(options, dir.Abs("f.vtx"));

    EXPECT_EQ(report.Result, c.Result);
    // Exactly the warnings followed by one summary line.
    ASSERT_EQ(report.Lines.size(), c.Warnings.size() + 1);
    for (size_t i = 0; i < c.Warnings.size(); ++i) {
      EXPECT_EQ(report.Lines[i], InDir(c.Warnings[i], dir));
    }
    EXPECT_TRUE(LineMatches(report.Lines.back(), "vortanix: {cwd}/f.vtx: " + c.Summary, dir));

    Tree expected = before;
    // -d adds the decoded file "f" beside f.vtx, which is kept; its content is checked below.
    if (c.Mode == ToolMode::kDecompress) expected["f"] = dir.Read("f");
    EXPECT_TRUE(SameTree(expected, dir.Snapshot()));
    if (c.Mode == ToolMode::kDecompress) {
      EXPECT_EQ(dir.Read("f"), c.Result == Outcome::kSuccess ? "ababababab" : "a");
    }
  }
}

// -l decodes the file for its row: how far the stream was read, the bytes
// behind that, and how it ended, a failure included.
TEST(ListOneTest, GivesTheRowOfEachFile) {
  struct Case {
    const char* Name;
    std::string File;
    uint64_t Offset;
    uint32_t Extent;
    uint64_t After;
    std::string Outcome;
  };
  // The prefixed file puts 32 bytes of 'p' before the stream, which moves Offset to 32 while
  // Extent and After match the example; the overrun and corrupt rows keep those numbers but name
  // how decoding ended.
  const std::vector<Case> cases = {
      {"Example", AsString(testing::ExampleFile()), 0, 20, 28, "ok"},
      {"BehindAPrefix",
       AsString(testing::VortanixFile(testing::Header(10, 4, 4), {0x03, 0x09, 0x8A, 0xC3},
                                      std::vector<uint8_t>(32, 'p'))),
       32, 20, 28, "ok"},
      {"Overrun", AsString(testing::OverrunExampleFile()), 0, 20, 28, "overrun"},
      {"Corrupt",
       AsString(testing::VortanixFile(3, testing::StreamBuilder(4, 4).Literal('x').Match(2, 2))), 0,
       20, 28, "corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WorkDir dir;
    dir.Put("f.vtx", c.File);
    CliOptions options;
    options.Mode = ToolMode::kList;
    const FileReport report = ListOne(options, dir.Abs("f.vtx"));
    // A decoding failure shows only in the row's Outcome, never in the report's result.
    EXPECT_EQ(report.Result, Outcome::kSuccess) << "the table shows the outcome";
    EXPECT_TRUE(report.Lines.empty());
    ASSERT_EQ(report.Listed.size(), 1u);
    const ListedStream& row = report.Listed[0];
    EXPECT_EQ(row.Offset, c.Offset);
    EXPECT_EQ(row.Extent, c.Extent);
    EXPECT_EQ(row.After, c.After);
    EXPECT_EQ(row.Outcome, c.Outcome);
    // Compressed is the whole file's size, the prefix included.
    EXPECT_EQ(row.Compressed, c.File.size());
  }
}

}  // namespace
}  // namespace vortanix

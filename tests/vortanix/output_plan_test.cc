// The plan of a batch's outputs on small real trees: how paths resolve, and
// which inputs fail for which other. "@" in paths stands for the scratch
// directory.
#include "vortanix/output_plan.h"

#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/work_dir.h"

namespace vortanix {
namespace {

using cli::DirEntry;
using cli::LinkEntry;
using cli::Tree;
using cli::WorkDir;

std::string Placed(std::string text, const WorkDir& dir) {
  for (size_t at = text.find('@'); at != std::string::npos;
       at = text.find('@', at + dir.Path().size())) {
    text.replace(at, 1, dir.Path());
  }
  return text;
}

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.Name;
}

// The tree every resolution row looks at.
const Tree kLayout = {{"real/sub/x", "x"},
                      {"file", "f"},
                      {"link", LinkEntry("real")},
                      {"deep", LinkEntry("real/sub")},
                      {"last", LinkEntry("file")}};

struct ResolveCase {
  std::string Name;
  std::string Path;
  std::string Resolved;
};

void PrintTo(const ResolveCase& row, std::ostream* os) {
  *os << row.Name;
}

class PathResolverTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(PathResolverTest, ResolvesTheDirectoryAndKeepsTheName) {
  WorkDir dir;
  dir.Put(kLayout);
  PathResolver resolver;
  EXPECT_EQ(resolver.Resolve(Placed(GetParam().Path, dir)), Placed(GetParam().Resolved, dir));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathResolverTest,
    ::testing::Values(ResolveCase{"AsItStands", "@/real/sub/x", "@/real/sub/x"},
                      ResolveCase{"ThroughALinkedDirectory", "@/link/sub/x", "@/real/sub/x"},
                      ResolveCase{"DotsAndDoubleSlashes", "@/./real//sub/./x", "@/real/sub/x"},
                      // The system's "..": the parent of where the link leads.
                      ResolveCase{"DotDotAfterALink", "@/deep/../x", "@/real/x"},
                      ResolveCase{"MissingDirectoriesAsText", "@/link/new/er/x", "@/real/new/er/x"},
                      ResolveCase{"DotDotInAMissingPart", "@/link/new/../x", "@/real/x"},
                      // A link as the last component is replaced, not followed.
                      ResolveCase{"ALinkAtTheEndIsKept", "@/last", "@/last"},
                      ResolveCase{"ADirectoryWithATrailingSlash", "@/link/", "@/real"},
                      ResolveCase{"TheRoot", "/", "/"}),
    RowName<ResolveCase>);

TEST(PathResolverTest, ARelativePathStartsAtTheCurrentDirectory) {
  WorkDir dir;
  dir.Put(kLayout);
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof(here)), nullptr);
  ASSERT_EQ(::chdir(dir.Abs("link").c_str()), 0);
  PathResolver resolver;
  const std::string resolved = resolver.Resolve("sub/../sub/x");
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(resolved, dir.Abs("real/sub/x"));
}

// ---------------------------------------------------------------------------

struct PlanCase {
  std::string Name;
  Tree Before;
  std::vector<std::string> Args;
  // For each input: "" when it may run, else a part of why not.
  std::vector<std::string> Refusals;
};

void PrintTo(const PlanCase& row, std::ostream* os) {
  *os << row.Name;
}

// The plan of `args` run in `dir`.
std::vector<std::optional<std::string>> PlanIn(const WorkDir& dir, const CliOptions& options) {
  char here[4096];
  if (::getcwd(here, sizeof(here)) == nullptr || ::chdir(dir.Path().c_str()) != 0) {
    ADD_FAILURE() << "cannot enter " << dir.Path();
    return {};
  }
  std::vector<std::optional<std::string>> refusals = PlanOutputs(options);
  EXPECT_EQ(::chdir(here), 0);
  return refusals;
}

class PlanOutputsTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanOutputsTest, FailsTheInputThatWouldDoHarm) {
  const PlanCase& row = GetParam();
  WorkDir dir;
  dir.Put(row.Before);
  std::vector<std::string> args;
  for (const std::string& arg : row.Args) args.push_back(Placed(arg, dir));
  const CliOptions options = ParseArguments(args);
  const std::vector<std::optional<std::string>> refusals = PlanIn(dir, options);
  ASSERT_EQ(refusals.size(), row.Refusals.size());
  for (size_t i = 0; i < refusals.size(); ++i) {
    SCOPED_TRACE(options.Files[i]);
    if (row.Refusals[i].empty()) {
      EXPECT_FALSE(refusals[i]) << *refusals[i];
    } else {
      ASSERT_TRUE(refusals[i]);
      EXPECT_NE(refusals[i]->find(Placed(row.Refusals[i], dir)), std::string::npos) << *refusals[i];
    }
  }
}

const std::string kTwice = "the same file as @/a, given before it";

INSTANTIATE_TEST_SUITE_P(
    Table, PlanOutputsTest,
    ::testing::Values(
        PlanCase{"DistinctOutputs",
                 {{"a", "1"}, {"b", "2"}, {"a.vtx.x", "3"}},
                 {"-f", "@/a", "@/b", "@/a.vtx.x"},
                 {"", "", ""}},
        PlanCase{"TheSameFileTwiceAndThrice",
                 {{"a", "1"}, {"d", LinkEntry(".")}},
                 {"@/a", "@/./a", "@/d/a"},
                 {"", kTwice, kTwice}},
        PlanCase{"TwoDecodedNamesMeet",
                 {{"a", "1"}, {"a.out.vtx", "2"}},
                 {"-d", "@/a", "@/a.out.vtx"},
                 {"", "its output @/a.out is also the output of @/a, given before it"}},
        PlanCase{"MeetingBelowTheOutputDirectory",
                 {{"x/t", "1"}, {"y/t", "2"}, {"out/y", DirEntry()}, {"out/x", LinkEntry("y")}},
                 {"--output-dir", "out", "x/t", "y/t"},
                 {"", "its output out/y/t.vtx is also the output of x/t, given before it"}},
        // Without -f nothing in the way is replaced: its task refuses it.
        PlanCase{"AnInputInTheWayWithoutForce",
                 {{"f", "1"}, {"f.vtx", "2"}},
                 {"@/f", "@/f.vtx"},
                 {"", ""}},
        PlanCase{"AnInputInTheWayWithForce",
                 {{"f", "1"}, {"f.vtx", "2"}},
                 {"-f", "@/f", "@/f.vtx"},
                 {"its output @/f.vtx is also an input of this run, which it would replace", ""}},
        PlanCase{"AnInputInTheWayGivenFirst",
                 {{"x.vtx", "1"}, {"x.vtx.vtx", "2"}},
                 {"-d", "-f", "@/x.vtx", "@/x.vtx.vtx"},
                 {"", "its output @/x.vtx is also an input"}},
        // By identity: the output is the file that the input link leads to.
        PlanCase{"AnInputReachedThroughALink",
                 {{"f", "1"}, {"f.vtx", "2"}, {"l", LinkEntry("f")}},
                 {"-d", "-f", "@/f.vtx", "@/l"},
                 {"its output @/f would replace @/l, an input of this run too", ""}},
        // Only a link itself is replaced, never what it leads to.
        PlanCase{"AnOutputThatIsALinkToAnInput",
                 {{"f", "1"}, {"g", "2"}, {"f.vtx", LinkEntry("g")}},
                 {"-f", "@/f", "@/g"},
                 {"", ""}},
        PlanCase{"StreamOutputsReplaceAnInput",
                 {{"c", "1"}, {"c.0", "2"}, {"c.17", "3"}},
                 {"-d", "--scan", "-f", "@/c", "@/c.17", "@/c.0"},
                 {"its output @/c.<offset> would replace @/c.17", "", ""}},
        PlanCase{"NamesNoStreamOutputHas",
                 {{"c", "1"}, {"c.017", "2"}, {"c.1x", "3"}, {"c.", "4"}},
                 {"-d", "--scan", "-f", "@/c", "@/c.017", "@/c.1x", "@/c."},
                 {"", "", "", ""}},
        PlanCase{"StreamOutputsMeet",
                 {{"x/c", "1"}, {"y/c", "2"}, {"out/y", DirEntry()}, {"out/x", LinkEntry("y")}},
                 {"-d", "--scan", "--output-dir", "out", "x/c", "y/c"},
                 {"", "its output out/y/c.<offset> is also the output of x/c, given before it"}},
        PlanCase{"AnOffsetOutputReplacesAnInput",
                 {{"c", "1"}, {"c.4", "2"}},
                 {"-d", "--offset", "4", "-f", "@/c", "@/c.4"},
                 {"its output @/c.4 is also an input", ""}},
        // Nothing is written to files, so nothing can meet.
        PlanCase{"ToStandardOutput", {{"a", "1"}}, {"-dc", "@/a", "@/a"}, {"", ""}},
        PlanCase{"Testing", {{"a", "1"}}, {"-t", "@/a", "@/a"}, {"", ""}},
        PlanCase{"StandardInputTwice", {}, {"-d", "-", "-"}, {"", ""}},
        // Its task refuses the path itself, so the same file given after it
        // goes on.
        PlanCase{"APathKeptOutOfTheOutputDirectory",
                 {{"a", "1"}, {"x", DirEntry()}},
                 {"--output-dir", "out", "x/../a", "a", "./a"},
                 {"", "", "the same file as a, given before it"}}),
    RowName<PlanCase>);

// The system cannot tell a second spelling of one name (on a file system
// that ignores case) from a second link, so two names of one existing
// output count as one output either way.
TEST(PlanOutputsTest, AnExistingOutputByTwoNamesIsOneOutput) {
  WorkDir dir;
  dir.Put({{"a", "1"}, {"b", "2"}, {"a.vtx", "old"}});
  ASSERT_EQ(::link(dir.Abs("a.vtx").c_str(), dir.Abs("b.vtx").c_str()), 0);
  const std::vector<std::optional<std::string>> refusals =
      PlanIn(dir, ParseArguments(std::vector<std::string>{"-f", "a", "b"}));
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_FALSE(refusals[0]);
  ASSERT_TRUE(refusals[1]);
  EXPECT_EQ(*refusals[1],
            "not processed: its output b.vtx is also the output of a, given before it");
}

}  // namespace
}  // namespace vortanix

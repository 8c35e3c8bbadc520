// The outputs of a batch, through the built tool: several inputs never end
// as one stream on standard output, and two inputs of one run never share an
// output or replace each other, whatever the order the threads take them in.
// Each row states the whole tree that the run must leave, so that a lost
// file shows as a missing entry.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

// Contents are written as they stand, or end in Packed(text): what
// `vortanix -c` makes of text, computed when the row runs (the encoder is
// deterministic).
constexpr char kPackedMark = '\x02';

std::string Packed(std::string_view text) {
  return kPackedMark + std::string(text);
}

std::string Expanded(const std::string& content) {
  const size_t mark = content.find(kPackedMark);
  if (mark == std::string::npos) return content;
  static std::map<std::string, std::string> packed;
  const std::string inner = Expanded(content.substr(mark + 1));
  auto found = packed.find(inner);
  if (found == packed.end()) {
    WorkDir scratch;
    RunOptions options;
    options.Stdin = Input::kBytes;
    options.StdinBytes = inner;
    const RunResult result = Vortanix(scratch, {"-c"}, options);
    EXPECT_TRUE(Ended(result, 0));
    found = packed.emplace(inner, result.Stdout).first;
  }
  return content.substr(0, mark) + found->second;
}

// "@" in names and arguments stands for the work directory's path without
// its leading "/", so that a row can name it from the root.
std::string Placed(std::string text, const WorkDir& dir) {
  const std::string here = dir.Path().substr(1);
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + here.size())) {
    text.replace(at, 1, here);
  }
  return text;
}

Tree Placed(const Tree& tree, const WorkDir& dir) {
  Tree placed;
  for (const auto& [name, content] : tree) placed[Placed(name, dir)] = Expanded(content);
  return placed;
}

// The files and links of a tree: directories follow from their names.
Tree FilesOf(Tree tree) {
  std::erase_if(tree, [](const auto& entry) { return entry.second == DirEntry(); });
  return tree;
}

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.Name;
}

// ---------------------------------------------------------------------------
// One stream on standard output: several inputs compressed to it are refused
// before anything is written, however the inputs were found, with the
// message of `vortanix -c a b`; decoding several to it is fine.

struct StdoutCase {
  std::string Name;
  Tree Before;
  std::vector<std::string> Args;
  bool Refused = false;
  std::string Stdout;  // when not refused
  Tree Written;        // files it writes besides
};

void PrintTo(const StdoutCase& row, std::ostream* os) {
  *os << row.Name;
}

class StdoutTest : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(StdoutTest, SeveralCompressedInputsAreRefusedBeforeAnything) {
  const StdoutCase& row = GetParam();
  WorkDir dir;
  const Tree before = Placed(row.Before, dir);
  dir.Put(before);
  RunOptions options;
  options.Stdin = Input::kBytes;
  options.StdinBytes = "from standard input\n";
  const RunResult result = Vortanix(dir, row.Args, options);
  if (row.Refused) {
    const RunResult reference = Vortanix(dir, {"-c", "a", "b"});
    ASSERT_TRUE(Ended(reference, 1));
    EXPECT_TRUE(Ended(result, 1));
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, reference.Stderr);
  } else {
    ASSERT_TRUE(Ended(result, 0)) << result.Stderr;
    EXPECT_TRUE(result.Stdout == Expanded(row.Stdout)) << "standard output holds other bytes";
  }
  Tree after = before;
  after.merge(Placed(row.Written, dir));
  EXPECT_TRUE(SameTree(FilesOf(after), FilesOf(dir.Snapshot())));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StdoutTest,
    ::testing::Values(
        StdoutCase{"TwoFilesOfATree",
                   {{"t/a", "one\n"}, {"t/b", "two\n"}},
                   {"-r", "-c", "t"},
                   true,
                   "",
                   {}},
        StdoutCase{"FilesInSubtrees",
                   {{"t/sub/a", "one\n"}, {"t/other/b", "two\n"}},
                   {"-c", "-r", "t"},
                   true,
                   "",
                   {}},
        // With -c a .vtx name is compressed like any other.
        StdoutCase{"ACompressedFileBesideAnother",
                   {{"t/a", "x\n"}, {"t/a.vtx", "y\n"}},
                   {"-rc", "t"},
                   true,
                   "",
                   {}},
        // Standard input goes to standard output without -c.
        StdoutCase{"StandardInputBesideATreeToStandardOutput",
                   {{"t/a", "one\n"}},
                   {"-r", "-c", "t", "-"},
                   true,
                   "",
                   {}},
        StdoutCase{
            "OneFileOfATree", {{"t/a", "one\n"}}, {"-r", "-c", "t"}, false, Packed("one\n"), {}},
        StdoutCase{"StandardInputBesideATreeToFiles",
                   {{"t/a", "one\n"}},
                   {"-r", "t", "-"},
                   false,
                   Packed("from standard input\n"),
                   {{"t/a.vtx", Packed("one\n")}}},
        StdoutCase{"DecodingATree",
                   {{"t/a.vtx", Packed("one\n")}, {"t/b.vtx", Packed("two\n")}},
                   {"-d", "-r", "-c", "t"},
                   false,
                   "one\ntwo\n",
                   {}}),
    RowName<StdoutCase>);

// ---------------------------------------------------------------------------
// Inputs of one run that would meet at one output, or of which one would
// replace another: the input that would do harm fails before any work, with
// a message naming the other, and is neither written nor removed; the others
// go on. Each row runs on one thread (the order is fixed) and on eight.

struct MeetingCase {
  std::string Name;
  Tree Before;
  std::vector<std::string> Args;
  int Status = 0;
  Tree After;
  std::vector<std::string> Said;  // parts of standard error
  std::string Cwd;                // "" for the work directory
};

void PrintTo(const MeetingCase& row, std::ostream* os) {
  *os << row.Name;
}

class MeetingTest : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(MeetingTest, NoInputLosesItsData) {
  const MeetingCase& row = GetParam();
  for (const char* threads : {"-T1", "-T8"}) {
    SCOPED_TRACE(threads);
    WorkDir dir;
    dir.Put(Placed(row.Before, dir));
    std::vector<std::string> args = {threads};
    for (const std::string& arg : row.Args) args.push_back(Placed(arg, dir));
    RunOptions options;
    options.Executable = kVortanix;
    options.Args = args;
    options.WorkDir = row.Cwd.empty() ? dir.Path() : row.Cwd;
    options.Timeout = std::chrono::seconds(60);
    const RunResult result = RunTool(options);
    EXPECT_TRUE(Ended(result, row.Status)) << result.Stderr;
    EXPECT_TRUE(SameTree(Placed(row.After, dir), FilesOf(dir.Snapshot())));
    for (const std::string& part : row.Said) {
      EXPECT_TRUE(Contains(result.Stderr, Placed(part, dir))) << result.Stderr;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeetingTest,
    ::testing::Values(
        // An absolute input loses its "/" below --output-dir, and so meets
        // the relative input of the same spelling.
        MeetingCase{"AbsoluteAndRelativeMeetBelowTheOutputDirectory",
                    {{"srv/t", "first\n"}, {"@/srv/t", "second\n"}},
                    {"-f", "--rm", "--output-dir", "out", "/@/srv/t", "@/srv/t"},
                    1,
                    {{"@/srv/t", "second\n"}, {"out/@/srv/t.vtx", Packed("first\n")}},
                    {"vortanix: @/srv/t: not processed: its output out/@/srv/t.vtx is also the "
                     "output of /@/srv/t, given before it"},
                    ""},
        MeetingCase{"TwoDecodedNamesMeet",
                    {{"a", Packed("first\n")}, {"a.out.vtx", Packed("second\n")}},
                    {"-d", "-f", "--rm", "a", "a.out.vtx"},
                    1,
                    {{"a.out", "first\n"}, {"a.out.vtx", Packed("second\n")}},
                    {"vortanix: a.out.vtx: not processed: its output a.out is also the output of "
                     "a, given before it"},
                    ""},
        MeetingCase{"AnOutputReplacesAnotherFileOfTheTree",
                    {{"t/f", "plain\n"}, {"t/f.vtx", "kept apart\n"}},
                    {"-r", "-f", "--rm", "t"},
                    1,
                    {{"t/f", "plain\n"}, {"t/f.vtx.vtx", Packed("kept apart\n")}},
                    {"vortanix: t/f: not processed: its output t/f.vtx is also an input of this "
                     "run, which it would replace"},
                    ""},
        // Whatever the order on the command line.
        MeetingCase{"ADecodedOutputReplacesAnEarlierInput",
                    {{"x.vtx.vtx", Packed(Packed("inner\n"))}, {"x.vtx", Packed("other\n")}},
                    {"-d", "-f", "--rm", "x.vtx.vtx", "x.vtx"},
                    1,
                    {{"x.vtx.vtx", Packed(Packed("inner\n"))}, {"x", "other\n"}},
                    {"vortanix: x.vtx.vtx: not processed: its output x.vtx is also an input"},
                    ""},
        // The output name is not the input's, but the file it leads to.
        MeetingCase{
            "AnOutputReplacesTheFileALinkInputLeadsTo",
            {{"f", Packed("first\n")}, {"f.vtx", Packed("second\n")}, {"l", LinkEntry("f")}},
            {"-d", "-f", "--rm", "f.vtx", "l"},
            1,
            {{"f", Packed("first\n")}, {"f.vtx", Packed("second\n")}, {"l.out", "first\n"}},
            {"vortanix: f.vtx: not processed: its output f would replace l, an input of "
             "this run too"},
            ""},
        // --scan names its outputs by offsets found while scanning.
        MeetingCase{
            "AStreamOutputReplacesAnInput",
            {{"c", Packed("first\n")}, {"c.0", "head" + Packed("second\n")}},
            {"-d", "--scan", "-f", "c", "c.0"},
            1,
            {{"c", Packed("first\n")}, {"c.0", "head" + Packed("second\n")}, {"c.0.4", "second\n"}},
            {"vortanix: c: not processed: its output c.<offset> would replace c.0, an "
             "input of this run too"},
            ""},
        MeetingCase{"AnOffsetOutputReplacesAnInput",
                    {{"c", "head" + Packed("first\n")}, {"c.4", "head" + Packed("second\n")}},
                    {"-d", "--offset", "4", "-f", "c", "c.4"},
                    1,
                    {{"c", "head" + Packed("first\n")},
                     {"c.4", "head" + Packed("second\n")},
                     {"c.4.4", "second\n"}},
                    {"vortanix: c: not processed: its output c.4 is also an input"},
                    ""},
        MeetingCase{"TwoScansMeetBelowTheOutputDirectory",
                    {{"c", "head" + Packed("first\n")}, {"@/c", "head" + Packed("second\n")}},
                    {"-d", "--scan", "--output-dir", "out", "/@/c", "@/c"},
                    1,
                    {{"c", "head" + Packed("first\n")},
                     {"@/c", "head" + Packed("second\n")},
                     {"out/@/c.4", "first\n"}},
                    {"vortanix: @/c: not processed: its output out/@/c.<offset> is also the "
                     "output of /@/c, given before it"},
                    ""},
        MeetingCase{"TheSameInputTwice",
                    {{"k", "kept\n"}},
                    {"-f", "--rm", "k", "./k"},
                    1,
                    {{"k.vtx", Packed("kept\n")}},
                    {"vortanix: ./k: not processed: the same file as k, given before it"},
                    ""},
        // The issue's spelling: from the root, one file named two ways.
        MeetingCase{
            "TheSameInputTwiceFromTheRoot",
            {{"srv/t", "once\n"}},
            {"-f", "--rm", "--output-dir", "@/out", "/@/srv/t", "@/srv/t"},
            1,
            {{"out/@/srv/t.vtx", Packed("once\n")}},
            {"vortanix: @/srv/t: not processed: the same file as /@/srv/t, given before it"},
            "/"},
        MeetingCase{"TheSameInputThroughALinkedDirectory",
                    {{"d/x", "once\n"}, {"e", LinkEntry("d")}},
                    {"-f", "--rm", "d/x", "e/x"},
                    1,
                    {{"d/x.vtx", Packed("once\n")}, {"e", LinkEntry("d")}},
                    {"vortanix: e/x: not processed: the same file as d/x, given before it"},
                    ""},
        // Without -f nothing is replaced, so the run goes as always: the
        // output in the way is refused, the .vtx file passed over.
        MeetingCase{"WithoutForceAnOutputInTheWayIsRefusedAsAlways",
                    {{"t/f", "plain\n"}, {"t/f.vtx", "older\n"}},
                    {"-r", "--rm", "t"},
                    1,
                    {{"t/f", "plain\n"}, {"t/f.vtx", "older\n"}},
                    {"t/f.vtx: warning: already has the .vtx suffix"},
                    ""},
        // -o names one output, so it takes one input.
        MeetingCase{"OneOutputForSeveralInputsIsAUsageError",
                    {{"a", "one\n"}, {"b", "two\n"}},
                    {"-f", "-o", "out", "a", "b"},
                    1,
                    {{"a", "one\n"}, {"b", "two\n"}},
                    {"vortanix: -o needs exactly one input file"},
                    ""},
        // Inputs that meet nowhere all go on.
        MeetingCase{"DistinctOutputsAllGoOn",
                    {{"t/a", "one\n"}, {"t/b", "two\n"}, {"t/sub/a", "three\n"}},
                    {"-r", "-f", "--rm", "--output-dir", "out", "t"},
                    0,
                    {{"out/t/a.vtx", Packed("one\n")},
                     {"out/t/b.vtx", Packed("two\n")},
                     {"out/t/sub/a.vtx", Packed("three\n")}},
                    {},
                    ""}),
    RowName<MeetingCase>);

}  // namespace
}  // namespace vortanix::cli

// `vortanix` as a user meets it, beside the real vortanix-dec: round trips of
// real files of this machine, the decoder's edge cases decoded by both tools,
// refusals and failures that leave nothing behind, standard input and output,
// and the order of results with several threads. Each case is a row.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/crafted_files.h"
#include "support/edge_files.h"
#include "support/run_tool.h"
#include "support/tool_texts.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

using testing::AsString;
using testing::ExampleFile;
using testing::OverrunExampleFile;
using testing::StreamBuilder;
using testing::VortanixFile;

// The last line of standard error after a usage error, as UsageErrorTest checks.
constexpr std::string_view kHint = "Try 'vortanix --help' for more information.";
// The largest input size accepted for packing. OneTooMany is one byte over it, and the refusal
// prints the limit as 16,777,215.
constexpr uint32_t kLargestSize = 16777215;

// Names each test after the row's Name, so those strings must be distinct, valid gtest names.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.Name;
}

// A column of the -l table: the text with a blank on each side.
std::string Spaced(std::string_view text) {
  std::string spaced(" ");
  spaced += text;
  spaced += ' ';
  return spaced;
}

// Reads the whole file in binary mode so no byte is translated. It returns nullopt when the file
// cannot be opened, which lets the rows that depend on it skip.
std::optional<std::string> ReadRealFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------------------
// Round trips: vortanix writes, vortanix-dec and vortanix -d read back.

struct RoundTripCase {
  std::string Name;
  std::string Source;  // a path on this machine, or "" for Content
  std::string Content;
  std::vector<std::string> Widths;  // options; none for automatic widths
  std::string ListedWidths;         // "D/L" that -l must show; "" when chosen
};

// Rows are named, not dumped as bytes, in test names and failure messages.
void PrintTo(const RoundTripCase& row, std::ostream* os) {
  *os << row.Name;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Packs data once with -v, then checks data.vtx three ways: vortanix-dec to a file, vortanix -dc
// to standard output, and -t. Finally it lists data.vtx with -l. Each later step needs the
// data.vtx written by the first.
TEST_P(RoundTripTest, VortanixDecGivesTheInputBack) {
  const RoundTripCase& row = GetParam();
  std::string data = row.Content;
  // Rows with a Source use that file's bytes instead of Content, or are skipped when the machine
  // lacks the file.
  if (!row.Source.empty()) {
    const std::optional<std::string> real = ReadRealFile(row.Source);
    if (!real) GTEST_SKIP() << row.Source << " is not on this machine";
    data = *real;
  }
  WorkDir dir;
  dir.Put("data", data);

  std::vector<std::string> args = row.Widths;
  // Widths come first and the input name last; -v asks for the one summary line checked below.
  args.insert(args.end(), {"-v", "data"});
  const RunResult packed = Vortanix(dir, args);
  ASSERT_TRUE(Ended(packed, 0));
  EXPECT_EQ(packed.Stdout, "");
  const std::vector<std::string> summary = LinesOf(packed.Stderr);
  ASSERT_EQ(summary.size(), 1u) << packed.Stderr;
  // The summary starts with the input size in bytes, as in "vortanix: data: 1 -> " for the
  // one-byte rows, and ends with the output name.
  EXPECT_TRUE(summary[0].starts_with("vortanix: data: " + std::to_string(data.size()) + " -> "))
      << summary[0];
  EXPECT_TRUE(summary[0].ends_with(" -> data.vtx")) << summary[0];
  // Packing keeps the input unless --rm is given.
  EXPECT_EQ(dir.Read("data"), data) << "the input is kept";

  const RunResult decoded = VortanixDec(dir, {"data.vtx", "back"});
  ASSERT_TRUE(Ended(decoded, 0));
  EXPECT_EQ(decoded.Stdout, Screen({Success("data.vtx")}));
  // EXPECT_TRUE on == keeps a mismatch from printing both buffers, which may be megabytes long.
  EXPECT_TRUE(dir.Read("back") == data) << "vortanix-dec gives other bytes back";

  const RunResult piped = Vortanix(dir, {"-dc", "data.vtx"});
  ASSERT_TRUE(Ended(piped, 0));
  EXPECT_TRUE(piped.Stdout == data) << "vortanix -d gives other bytes back";
  EXPECT_EQ(piped.Stderr, "");

  const RunResult tested = Vortanix(dir, {"-t", "data.vtx"});
  EXPECT_TRUE(Ended(tested, 0));
  EXPECT_EQ(tested.Stderr, "");

  const RunResult listed = Vortanix(dir, {"-l", "data.vtx"});
  ASSERT_TRUE(Ended(listed, 0));
  const std::vector<std::string> rows = LinesOf(listed.Stdout);
  ASSERT_EQ(rows.size(), 2u) << listed.Stdout;
  // rows[0] is the column header and rows[1] the file's row. The blanks around the size keep a
  // size such as "1" from matching inside "10".
  EXPECT_TRUE(Contains(rows[1], Spaced(std::to_string(data.size())))) << rows[1];
  // Left empty where widths are chosen by the tool, including when only --length-bits is given, so
  // the listed D/L is not known beforehand.
  if (!row.ListedWidths.empty()) {
    EXPECT_TRUE(Contains(rows[1], Spaced(row.ListedWidths))) << rows[1];
  }
}

// Builds 4,000 lines of 30 bytes that cycle through 7 variants: 120,000 highly repetitive bytes,
// long enough for every substr taken of it in this file.
std::string Repetitive() {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "the same line again, number " + std::to_string(i % 7) + "\n";
  return text;
}

// Rows naming a path skip where the path is absent. The given widths span 0/0 to 24/24, the ends
// of the range the parser accepts.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTripTest,
    ::testing::Values(
        RoundTripCase{"LicenceAutomatic", "/usr/share/common-licenses/GPL-3", "", {}, ""},
        RoundTripCase{"LicenceWidths12And4",
                      "/usr/share/common-licenses/GPL-3",
                      "",
                      {"--distance-bits", "12", "--length-bits", "4"},
                      "12/4"},
        RoundTripCase{"LicenceWidths24And24",
                      "/usr/share/common-licenses/GPL-3",
                      "",
                      {"--distance-bits=24", "--length-bits=24"},
                      "24/24"},
        RoundTripCase{"LicenceOnlyLengthGiven",
                      "/usr/share/common-licenses/GPL-3",
                      "",
                      {"--length-bits", "3"},
                      ""},
        RoundTripCase{"ToolBinaryAutomatic", VORTANIX_DEC_PATH, "", {}, ""},
        RoundTripCase{"ToolBinaryWidths16And8",
                      VORTANIX_DEC_PATH,
                      "",
                      {"--distance-bits", "16", "--length-bits", "8"},
                      "16/8"},
        RoundTripCase{"ShellBinaryAutomatic", "/bin/bash", "", {}, ""},
        RoundTripCase{"HeaderFileWidths0And0",
                      "/usr/include/stdio.h",
                      "",
                      {"--distance-bits", "0", "--length-bits", "0"},
                      "0/0"},
        RoundTripCase{"OneByte", "", "x", {}, ""},
        RoundTripCase{
            "OneByteWidths0And0", "", "x", {"--distance-bits=0", "--length-bits=0"}, "0/0"},
        RoundTripCase{"Repetitive", "", Repetitive(), {}, ""},
        // 32,740 bytes put the wrap point at the end of the first block.
        RoundTripCase{"SizeInTheWrapBand", "", Repetitive().substr(0, 32740), {}, ""},
        // Literals at 0/0: a stream of 8,347,276 bytes, 8,548 short of what
        // the reader fetches.
        RoundTripCase{"StreamNearTheBudget",
                      "",
                      NoiseBytes(7420000, 5),
                      {"--distance-bits=0", "--length-bits=0"},
                      "0/0"}),
    RowName<RoundTripCase>);

// Packing an empty file succeeds with status 2 and one warning. vortanix-dec then shows its
// diagnostic before success, and vortanix -d warns of an overrun, yet both write an empty file.
TEST(EmptyInputTest, IsStoredWithAWarningAndDecodesWithTheDiagnostic) {
  WorkDir dir;
  dir.Put("empty", "");
  const RunResult packed = Vortanix(dir, {"empty"});
  // In these tests status 2 goes with a warning, and status 1 with refusals and failures.
  ASSERT_TRUE(Ended(packed, 2));
  const std::vector<std::string> warning = LinesOf(packed.Stderr);
  ASSERT_EQ(warning.size(), 1u) << packed.Stderr;
  EXPECT_TRUE(warning[0].starts_with("vortanix: empty: warning: empty input")) << warning[0];
  EXPECT_TRUE(Contains(warning[0], "r0=0; r3=1")) << warning[0];

  const RunResult decoded = VortanixDec(dir, {"empty.vtx", "back"});
  ASSERT_TRUE(Ended(decoded, 0));
  EXPECT_EQ(decoded.Stdout, Screen({std::string(kDiagnostic), Success("empty.vtx")}));
  EXPECT_EQ(dir.Read("back"), "");

  // Without -o the output would be named empty, which already exists, so the run would be refused.
  const RunResult unpacked = Vortanix(dir, {"-d", "-o", "again", "empty.vtx"});
  ASSERT_TRUE(Ended(unpacked, 2));
  EXPECT_TRUE(Contains(unpacked.Stderr, "vortanix: empty.vtx: warning: overrun:"))
      << unpacked.Stderr;
  EXPECT_EQ(dir.Read("again"), "");

  const RunResult quiet = Vortanix(dir, {"-q", "-t", "empty.vtx"});
  EXPECT_TRUE(Ended(quiet, 2)) << "-q hides the warning, not the status";
  EXPECT_EQ(quiet.Stderr, "");
}

// ---------------------------------------------------------------------------
// vortanix -d and -t agree with vortanix-dec on files that decode in every way.

constexpr std::string_view kOverrun = "warning: overrun:";
// The three warnings AgreementTest looks for, each appearing after "vortanix: f.vtx: ".
constexpr std::string_view kWrap = "warning: wrap onto the header:";
constexpr std::string_view kBudget = "warning: exhausted block budget:";

// One row. File is a plain function pointer, which both captureless lambdas and the edge::
// builders convert to, and it is called only when the test runs.
struct AgreementCase {
  std::string Name;
  std::string (*File)();
  int Status;  // of vortanix -d and -t; 1 where vortanix-dec fails or rejects
  bool Overrun;
  bool Wrap;
  bool Budget;
};

// Rows are named, not dumped as bytes, in test names and failure messages.
void PrintTo(const AgreementCase& row, std::ostream* os) {
  *os << row.Name;
}

class AgreementTest : public ::testing::TestWithParam<AgreementCase> {};

// vortanix-dec decodes first as the reference. vortanix -d must then match its output bytes on
// success, or its message on failure. -t must report exactly as -d did while writing nothing.
TEST_P(AgreementTest, DecodeAndTestMatchVortanixDec) {
  const AgreementCase& row = GetParam();
  WorkDir dir;
  dir.Put("f.vtx", row.File());
  const RunResult reference = VortanixDec(dir, {"f.vtx", "reference"});
  // Only a normal exit is required here; vortanix-dec's status picks the branch below.
  ASSERT_TRUE(reference.Exited) << Describe(reference);
  // Taken after vortanix-dec, so its own output file is not counted against vortanix.
  const Tree after_reference = dir.Snapshot();

  // Decoding f.vtx writes f, the name without the .vtx suffix.
  const RunResult decoded = Vortanix(dir, {"-d", "f.vtx"});
  ASSERT_TRUE(Ended(decoded, row.Status));
  EXPECT_EQ(decoded.Stdout, "");
  const std::pair<bool, std::string_view> warnings[] = {
      {row.Overrun, kOverrun}, {row.Wrap, kWrap}, {row.Budget, kBudget}};
  // Each warning is checked both ways: it must be shown exactly when the row's flag is set.
  for (const auto& [shown, text] : warnings) {
    EXPECT_EQ(Contains(decoded.Stderr, "vortanix: f.vtx: " + std::string(text)), shown)
        << text << " in:\n"
        << decoded.Stderr;
  }

  if (reference.ExitStatus == 0) {
    // vortanix-dec prints its diagnostic line, ending in \r\n, exactly for the rows that overrun.
    const bool diagnostic = Contains(reference.Stdout, std::string(kDiagnostic) + "\r\n");
    EXPECT_EQ(diagnostic, row.Overrun) << reference.Stdout;
    EXPECT_TRUE(dir.Read("f") == dir.Read("reference")) << "vortanix -d writes other bytes";
  } else {
    // vortanix-dec's third line is its message; vortanix says the same.
    const std::vector<std::string> screen = LinesOf(reference.Stdout);
    ASSERT_EQ(screen.size(), 3u) << reference.Stdout;
    std::string message = screen[2];
    // The reference screen ends its lines in \r\n, so a \r left on the line is dropped before
    // comparing.
    if (message.ends_with('\r')) message.pop_back();
    EXPECT_EQ(decoded.Stderr, "vortanix: f.vtx: " + message + "\n");
    // A failing vortanix -d must leave the directory as vortanix-dec left it.
    EXPECT_TRUE(SameTree(after_reference, dir.Snapshot())) << "no output after a failure";
  }

  // Taken after -d, so the f written there is not counted against -t.
  const Tree before_test = dir.Snapshot();
  const RunResult tested = Vortanix(dir, {"-t", "f.vtx"});
  EXPECT_TRUE(Ended(tested, row.Status));
  EXPECT_EQ(tested.Stderr, decoded.Stderr) << "-t reports as -d does";
  EXPECT_TRUE(SameTree(before_test, dir.Snapshot())) << "-t writes nothing";
}

// Status 0 means a clean decode, 2 a decode with warnings, and 1 a failure that vortanix-dec also
// reports.
INSTANTIATE_TEST_SUITE_P(
    Table, AgreementTest,
    ::testing::Values(
        AgreementCase{"Example", [] { return AsString(ExampleFile()); }, 0, false, false, false},
        AgreementCase{"OverrunExample", [] { return AsString(OverrunExampleFile()); }, 2, true,
                      false, false},
        AgreementCase{"BehindAPrefix",
                      [] { return std::string(32, 'p') + AsString(ExampleFile()); }, 0, false,
                      false, false},
        AgreementCase{
            "LengthZeroMatch",
            [] {
              // A match of length zero sits between literals, and the file must still decode
              // cleanly.
              return AsString(VortanixFile(
                  3, StreamBuilder(1, 32).Literal(0x07).Match(1, 0).Literal(0x08).Literal(0x09)));
            },
            0, false, false, false},
        AgreementCase{"FirstMatchOverruns",
                      [] { return AsString(VortanixFile(1, StreamBuilder(4, 4).Match(1, 2))); }, 2,
                      true, false, false},
        AgreementCase{"WrapOntoHeader", edge::WrapOntoHeaderFile, 2, false, true, false},
        AgreementCase{"WrapAfterTheLastWord", edge::WrapAtLastWordFile, 0, false, false, false},
        AgreementCase{"BudgetExhausted", edge::BudgetExceededFile, 2, false, false, true},
        AgreementCase{"BudgetExhaustedThenOverrun", edge::BudgetExceededOddFile, 2, true, false,
                      true},
        AgreementCase{"BudgetSpentByTheLastWord", edge::BudgetAtLastWordFile, 0, false, false,
                      false},
        AgreementCase{
            "SourceBeforeOutput",
            [] { return AsString(VortanixFile(3, StreamBuilder(4, 4).Literal('x').Match(2, 2))); },
            1, false, false, false},
        AgreementCase{"StreamEndsEarly",
                      [] {
                        // The header promises 100 bytes but the stream holds only 28 literals, so
                        // decoding runs out before the output is complete.
                        return AsString(
                            VortanixFile(100, StreamBuilder(4, 4).Literals(std::string(28, 'z'))));
                      },
                      1, false, false, false},
        AgreementCase{"TooShort", [] { return AsString(ExampleFile()).substr(0, 47); }, 1, false,
                      false, false},
        AgreementCase{"NoMagic", [] { return "vortanix" + AsString(ExampleFile()).substr(8); }, 1,
                      false, false, false}),
    RowName<AgreementCase>);

// Lists a plain file, a file behind a 32-byte prefix, and a file that is not a Vortanix file.
// b.vtx's offset column reads 32 because of those 32 bytes of 'p'.
TEST(ListTest, ShowsEachHeaderInOrderWithTotals) {
  WorkDir dir;
  dir.Put("a.vtx", AsString(ExampleFile()));
  dir.Put("b.vtx", AsString(VortanixFile(70000, StreamBuilder(12, 5).Match(9, 9),
                                         std::vector<uint8_t>(32, 'p'))));
  // c has no header. It makes the run end with status 1 and is named on standard error, but
  // appears in neither the table nor the totals.
  dir.Put("c", "not a Vortanix file");
  const RunResult listed = Vortanix(dir, {"-l", "a.vtx", "c", "b.vtx"});
  // The ratio is compressed over decompressed, rounded to three places: 48/10 gives 4.800,
  // 80/70000 gives 0.001, and the totals 128/70010 give 0.002.
  ASSERT_TRUE(Ended(listed, 1));
  // b.vtx's match reaches before the output: it is listed, with how far it
  // was read and why it stops.
  EXPECT_EQ(listed.Stdout,
            "offset  decompressed  widths  compressed  ratio  extent  after  outcome  name\n"
            "     0            10  4/4             48  4.800      20     28  ok       a.vtx\n"
            "    32         70000  12/5            80  0.001      20     28  corrupt  b.vtx\n"
            "               70010                 128  0.002                          (totals of 2 "
            "files)\n");
  EXPECT_EQ(listed.Stderr, "vortanix: c: " + std::string(kRejection) + "\n");
}

// ---------------------------------------------------------------------------
// Refusals and failures: status 1, a message naming the file, and nothing
// left behind (no output, no temporary file, the input as it was).

struct RefusalCase {
  std::string Name;
  std::string (*Content)();  // of the file "data"
  std::vector<std::string> Args;
  std::string MessageStart;  // of the first line on standard error
  std::string Mentions;      // somewhere in that line
};

// Rows are named, not dumped as bytes, in test names and failure messages.
void PrintTo(const RefusalCase& row, std::ostream* os) {
  *os << row.Name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Runs one refused command. It requires status 1, nothing on standard output, a first error line
// that starts and mentions as the row says, and an unchanged directory.
TEST_P(RefusalTest, LeavesNothingBehind) {
  const RefusalCase& row = GetParam();
  WorkDir dir;
  dir.Put("data", row.Content());
  const Tree before = dir.Snapshot();
  const RunResult result = Vortanix(dir, row.Args);
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_EQ(result.Stdout, "");
  const std::vector<std::string> lines = LinesOf(result.Stderr);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with(row.MessageStart)) << result.Stderr;
  EXPECT_TRUE(Contains(lines[0], row.Mentions)) << result.Stderr;
  EXPECT_TRUE(SameTree(before, dir.Snapshot()));
}

// Three bytes, small enough to pack, for rows that are refused on their options.
std::string Text() {
  return "abc";
}
// kLargestSize + 1 gives 16,777,216 bytes of 'a', one over the limit.
std::string OneTooMany() {
  return std::string(kLargestSize + 1, 'a');
}

// Rows with an empty Mentions rest on MessageStart alone. Messages about options name no file;
// messages about inputs start with "vortanix: data: ".
INSTANTIATE_TEST_SUITE_P(
    Table, RefusalTest,
    ::testing::Values(
        RefusalCase{"TooLarge", OneTooMany, {"data"}, "vortanix: data: ", "16,777,215"},
        RefusalCase{"TooLargeWithWidths",
                    OneTooMany,
                    {"--distance-bits", "8", "--length-bits", "8", "data"},
                    "vortanix: data: ",
                    "16,777,215"},
        RefusalCase{"DistanceWidthOutOfRange",
                    Text,
                    {"--distance-bits", "25", "data"},
                    "vortanix: --distance-bits: 25 is out of range (0 to 24)",
                    ""},
        RefusalCase{"LengthWidthNotANumber",
                    Text,
                    {"--length-bits=-3", "data"},
                    "vortanix: --length-bits: '-3' is not a number",
                    ""},
        // Incompressible data in the wrap band: every stream runs past the
        // wrap point, with widths chosen or given.
        RefusalCase{"WrapConflictAutomatic",
                    [] { return NoiseBytes(32740, 1); },
                    {"data"},
                    "vortanix: data: ",
                    "header"},
        RefusalCase{"WrapConflictGiven",
                    [] { return NoiseBytes(32740, 2); },
                    {"--distance-bits=0", "--length-bits=0", "data"},
                    "vortanix: data: ",
                    "header"},
        // 9 bits a byte make more stream than the reader fetches.
        RefusalCase{"BudgetConflictGiven",
                    [] { return NoiseBytes(8000000, 3); },
                    {"--distance-bits=0", "--length-bits=0", "data"},
                    "vortanix: data: ",
                    "8,355,824"},
        RefusalCase{
            "UnknownOption", Text, {"--best", "data"}, "vortanix: unknown option '--best'", ""},
        RefusalCase{"OutputForTwoInputs",
                    Text,
                    {"-o", "x", "data", "data"},
                    "vortanix: -o needs exactly one input file",
                    ""},
        RefusalCase{"PrefixOfWrongSize",
                    Text,
                    {"--prefix", "data", "data"},
                    "vortanix: data: a prefix must be exactly 32 bytes",
                    ""},
        RefusalCase{"PrefixThatIsAHeader",
                    [] { return AsString(ExampleFile()).substr(0, 32); },
                    {"--prefix=data", "data"},
                    "vortanix: data: a prefix must not begin with \"Vortanix\"",
                    ""}),
    RowName<RefusalCase>);

// A usage error gives its message and then the hint, and nothing more.
TEST(UsageErrorTest, EndsWithTheHintToHelp) {
  WorkDir dir;
  const RunResult result = Vortanix(dir, {"-x"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_EQ(result.Stderr, "vortanix: unknown option '-x'\n" + std::string(kHint) + "\n");
}

// Each of the three runs would overwrite a file: a.vtx by packing a, z by decoding z.vtx, and z
// again through -o. Each is refused without -f; with -f the outputs are replaced.
TEST(ExistingOutputTest, IsKeptWithoutForceAndReplacedWithIt) {
  WorkDir dir;
  dir.Put("a", "some text, some text, some text\n");
  dir.Put("a.vtx", "precious");
  dir.Put("z.vtx", AsString(ExampleFile()));
  dir.Put("z", "precious too");
  const Tree before = dir.Snapshot();

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a"}, {"-d", "z.vtx"}, {"-o", "z", "a"}}) {
    const RunResult refused = Vortanix(dir, args);
    // The last argument labels a failed iteration.
    ASSERT_TRUE(Ended(refused, 1)) << args.back();
    EXPECT_TRUE(Contains(refused.Stderr, "already exists; not overwritten")) << refused.Stderr;
    EXPECT_TRUE(SameTree(before, dir.Snapshot()));
  }

  ASSERT_TRUE(Ended(Vortanix(dir, {"-f", "a"}), 0));
  ASSERT_TRUE(Ended(Vortanix(dir, {"-f", "-d", "z.vtx"}), 0));
  // ExampleFile decodes to these 10 bytes, which replace "precious too".
  EXPECT_EQ(dir.Read("z"), "ababababab");
  const RunResult back = Vortanix(dir, {"-dc", "a.vtx"});
  ASSERT_TRUE(Ended(back, 0));
  // The forced a.vtx replaced "precious" and decodes back to a.
  EXPECT_EQ(back.Stdout, dir.Read("a"));
}

// In both modes, a missing input and a directory each give one message, in argument order. The
// other inputs are still done, and the run ends with status 1.
TEST(FailedInputTest, OthersAreStillDoneInOrder) {
  for (const std::string mode : {"compress", "decompress"}) {
    SCOPED_TRACE(mode);
    WorkDir dir;
    const bool compress = mode == "compress";
    dir.Put("a", compress ? std::string("first file\n") : AsString(ExampleFile()));
    dir.Put("b", compress ? std::string("second file\n") : AsString(ExampleFile()));
    // Makes sub a directory, so opening it as an input fails with EISDIR.
    dir.Put("sub/x", "");
    std::vector<std::string> args = {"a", "missing", "sub", "b"};
    // The inputs have no .vtx suffix, so decoding names the outputs a.out and b.out.
    if (!compress) args.insert(args.begin(), "-d");
    const RunResult result = Vortanix(dir, args);
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_EQ(result.Stderr, "vortanix: missing: " + OpenMessage(dir.Abs("missing"), ENOENT) +
                                 "\nvortanix: sub: " + OpenMessage(dir.Abs("sub"), EISDIR) + "\n");
    const std::string suffix = compress ? ".vtx" : ".out";
    // Inputs unchanged, sub untouched, and one output per good input. Outputs are read back from
    // the directory itself, so here only their presence and the absence of anything else is
    // checked; b.out's bytes are checked below.
    Tree expected = {
        {"a", dir.Read("a")}, {"b", dir.Read("b")}, {"sub", DirEntry()}, {"sub/x", ""}};
    expected["a" + suffix] = dir.Read("a" + suffix);
    expected["b" + suffix] = dir.Read("b" + suffix);
    EXPECT_TRUE(SameTree(expected, dir.Snapshot()));
    if (!compress) {
      EXPECT_EQ(dir.Read("b.out"), "ababababab");
    }
  }
}

// Standard output on /dev/full makes the write fail with "No space left on device". The message
// names the input, and no file is left behind.
TEST(FullDeviceTest, LeavesNoFileBehind) {
  WorkDir dir;
  dir.Put("a", "text to be packed and lost on a full device\n");
  dir.Put("z.vtx", AsString(ExampleFile()));
  const Tree before = dir.Snapshot();
  // The third case gives --rm and then -k; -k comes last, so the input is kept and -c is allowed
  // with it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c", "a"}, {"-dc", "z.vtx"}, {"-c", "--rm", "-k", "a"}}) {
    RunOptions options;
    options.Stdout = Output::kDevFull;
    const RunResult result = Vortanix(dir, args, options);
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_EQ(result.Stderr, "vortanix: " + args.back() + ": " + std::string(kWriteError) +
                                 " (No space left on device)\n");
    EXPECT_TRUE(SameTree(before, dir.Snapshot()));
  }
  // /dev/full already exists, so -f is needed to get past the existing-output refusal to the write
  // itself.
  const RunResult named = Vortanix(dir, {"-f", "-o", "/dev/full", "a"});
  ASSERT_TRUE(Ended(named, 1));
  EXPECT_EQ(named.Stderr,
            "vortanix: a: " + std::string(kWriteError) + " (No space left on device)\n");
  EXPECT_TRUE(SameTree(before, dir.Snapshot()));
}

// A 1000-byte file size limit makes both outputs fail. 4000 noise bytes pack to more than that,
// and z.vtx decodes to 1 literal plus 999 matches of 2 bytes, which is 1,999 bytes, as its header
// says.
TEST(FileSizeLimitTest, LeavesNoTemporaryFileAndKeepsTheInput) {
  WorkDir dir;
  dir.Put("a", NoiseBytes(4000, 4));
  StreamBuilder run(0, 0);
  run.Literal('q');
  for (int i = 0; i < 999; ++i) run.Match(1, 2);
  dir.Put("z.vtx", AsString(VortanixFile(1999, run)));
  dir.Put("z", "older");
  const Tree before = dir.Snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--rm", "a"}, {"-f", "--rm", "-d", "z.vtx"}}) {
    RunOptions options;
    options.FileSizeLimit = 1000;
    const RunResult result = Vortanix(dir, args, options);
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_EQ(result.Stderr,
              "vortanix: " + args.back() + ": " + std::string(kWriteError) + " (File too large)\n");
    // Both inputs survive despite --rm, and z keeps "older" even though -f allowed replacing it.
    EXPECT_TRUE(SameTree(before, dir.Snapshot()));
  }
}

// ---------------------------------------------------------------------------
// Naming, keeping and removing.

TEST(NamingTest, FollowsTheSuffix) {
  // Packing appends .vtx. Decoding strips .vtx or, when the name lacks it, appends .out, so plain
  // becomes plain.out.
  WorkDir dir;
  dir.Put("notes.txt", "notes, notes, notes\n");
  dir.Put("plain", AsString(ExampleFile()));
  ASSERT_TRUE(Ended(Vortanix(dir, {"notes.txt"}), 0));
  ASSERT_TRUE(Ended(Vortanix(dir, {"-d", "plain"}), 0));
  EXPECT_EQ(dir.Read("plain.out"), "ababababab");

  // A .vtx name is not packed again unless forced.
  const Tree before = dir.Snapshot();
  const RunResult again = Vortanix(dir, {"notes.txt.vtx"});
  ASSERT_TRUE(Ended(again, 2));
  EXPECT_EQ(again.Stderr,
            "vortanix: notes.txt.vtx: warning: already has the .vtx suffix; left unchanged\n");
  EXPECT_TRUE(SameTree(before, dir.Snapshot()));
  // Forcing packs notes.txt.vtx into notes.txt.vtx.vtx.
  ASSERT_TRUE(Ended(Vortanix(dir, {"-f", "notes.txt.vtx"}), 0));
  // Decoding notes.txt.vtx.vtx would write notes.txt.vtx, which exists.
  ASSERT_TRUE(Ended(Vortanix(dir, {"-d", "notes.txt.vtx.vtx"}), 1)) << "notes.txt.vtx exists";

  // -o names the output, and after success --rm removes the input. notes.txt, which was never an
  // input here, stays.
  ASSERT_TRUE(Ended(Vortanix(dir, {"-d", "--rm", "-o", "out.txt", "notes.txt.vtx"}), 0));
  EXPECT_EQ(dir.Read("out.txt"), dir.Read("notes.txt"));
  const Tree after = dir.Snapshot();
  EXPECT_EQ(after.count("notes.txt.vtx"), 0u) << "--rm removes the input";
  EXPECT_EQ(after.count("notes.txt"), 1u);
}

// A stream that ends early fails with kReadError, and --rm must then keep the input.
TEST(RemoveTest, KeepsTheInputAfterAFailure) {
  WorkDir dir;
  dir.Put("bad.vtx",
          AsString(VortanixFile(100, StreamBuilder(4, 4).Literals(std::string(28, 'z')))));
  const Tree before = dir.Snapshot();
  const RunResult result = Vortanix(dir, {"-d", "--rm", "bad.vtx"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_EQ(result.Stderr, "vortanix: bad.vtx: " + std::string(kReadError) + "\n");
  EXPECT_TRUE(SameTree(before, dir.Snapshot()));
}

// Decodes same onto itself with -f. The output replaces the input, so --rm must not delete it; the
// run ends with status 2 and the decoded bytes in place.
TEST(RemoveTest, KeepsAnInputThatTheOutputReplaced) {
  WorkDir dir;
  dir.Put("same", AsString(ExampleFile()));
  const RunResult result = Vortanix(dir, {"-d", "-f", "--rm", "-o", "same", "same"});
  ASSERT_TRUE(Ended(result, 2));
  EXPECT_EQ(dir.Read("same"), "ababababab");
}

// ---------------------------------------------------------------------------
// Standard input and output.

TEST(StandardStreamsTest, NoFileMeansStdinToStdout) {
  // Packing through standard input and output must give exactly the bytes that packing a file
  // gives, and must decode back. None of it touches a file.
  WorkDir dir;
  const std::optional<std::string> licence = ReadRealFile("/usr/share/common-licenses/GPL-3");
  // Falls back to Repetitive when the licence file is absent.
  const std::string data = licence.value_or(Repetitive());
  dir.Put("data", data);
  // Packs data once to data.vtx, the reference for the standard-output runs.
  ASSERT_TRUE(Ended(Vortanix(dir, {"-k", "data"}), 0));
  const Tree before = dir.Snapshot();

  // No arguments, "-" and "-c -" all mean standard input to standard output.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-"}, {"-c", "-"}}) {
    StdinFile input(dir, "data");
    const RunResult packed = Vortanix(dir, args, input.Options());
    ASSERT_TRUE(Ended(packed, 0));
    EXPECT_EQ(packed.Stderr, "");
    EXPECT_TRUE(packed.Stdout == dir.Read("data.vtx")) << "standard output holds other bytes";
  }
  {
    StdinFile input(dir, "data.vtx");
    const RunResult unpacked = Vortanix(dir, {"-d"}, input.Options());
    ASSERT_TRUE(Ended(unpacked, 0));
    EXPECT_TRUE(unpacked.Stdout == data);
  }
  EXPECT_TRUE(SameTree(before, dir.Snapshot())) << "standard streams touch no file";

  {
    StdinFile input(dir, "data.vtx");
    // -o with "-" as the input writes the named file and nothing to standard output.
    const RunResult named = Vortanix(dir, {"-d", "-o", "from-stdin", "-"}, input.Options());
    ASSERT_TRUE(Ended(named, 0));
    EXPECT_EQ(named.Stdout, "");
    EXPECT_TRUE(dir.Read("from-stdin") == data);
  }
  {
    StdinFile input(dir, "data");
    // Raw data is not a Vortanix file, and the message calls standard input "(stdin)".
    const RunResult broken = Vortanix(dir, {"-d"}, input.Options());
    ASSERT_TRUE(Ended(broken, 1));
    EXPECT_EQ(broken.Stderr, "vortanix: (stdin): " + std::string(kRejection) + "\n");
  }
}

// ---------------------------------------------------------------------------
// Several files at once: results, messages and data in input order.

TEST(ThreadsTest, KeepInputOrder) {
  // Eight inputs packed with four threads, with an unreadable name among them, must report in
  // argument order. They must also decode and list in that order.
  WorkDir dir;
  std::vector<std::string> names;
  std::string concatenated;
  // The largest file first, so that later ones finish first.
  for (int i = 0; i < 8; ++i) {
    const std::string name = "f" + std::to_string(i);
    // f0 is 300,000 noise bytes. Each later fi is 1000*i noise bytes plus 5000*i repetitive ones,
    // so f3 holds 3,000 + 15,000 = 18,000 bytes.
    std::string content =
        NoiseBytes(i == 0 ? 300000 : 1000 * static_cast<size_t>(i), 10 + static_cast<uint64_t>(i));
    content += Repetitive().substr(0, 5000 * static_cast<size_t>(i));
    dir.Put(name, content);
    names.push_back(name);
    concatenated += content;
  }
  std::vector<std::string> args = {"-v", "-T", "4"};
  args.insert(args.end(), names.begin(), names.end());
  // The three options sit at indexes 0 to 2 and f0 to f2 at 3 to 5, so index 6 is just before f3.
  args.insert(args.begin() + 6, "missing");  // between f2 and f3
  const RunResult packed = Vortanix(dir, args);
  // Status 1 comes from missing; the other eight inputs are still packed.
  ASSERT_TRUE(Ended(packed, 1));
  const std::vector<std::string> lines = LinesOf(packed.Stderr);
  // Eight summary lines and one error line.
  ASSERT_EQ(lines.size(), 9u) << packed.Stderr;
  std::vector<std::string> order;
  for (const std::string& line : lines) {
    // Each line starts with "vortanix: ", which is 10 characters, so the name runs from index 10
    // to the next ": ".
    const size_t colon = line.find(": ", 10);
    order.push_back(line.substr(10, colon - 10));
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"f0", "f1", "f2", "missing", "f3", "f4", "f5", "f6", "f7"}));

  std::vector<std::string> packed_names = {"-dc", "-T4"};
  for (const std::string& name : names) packed_names.push_back(name + ".vtx");
  const RunResult unpacked = Vortanix(dir, packed_names);
  ASSERT_TRUE(Ended(unpacked, 0));
  // -dc writes the decoded files one after another in argument order.
  EXPECT_TRUE(unpacked.Stdout == concatenated) << "data out of order";

  packed_names[0] = "-l";
  const RunResult listed = Vortanix(dir, packed_names);
  ASSERT_TRUE(Ended(listed, 0));
  const std::vector<std::string> rows = LinesOf(listed.Stdout);
  // The header, eight file rows and the totals row.
  ASSERT_EQ(rows.size(), 10u);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(rows[i + 1].ends_with("  " + names[i] + ".vtx")) << rows[i + 1];
  }
}

// Under a terminal (script(1) gives the tool one), compressing more than
// 1 MiB draws a progress line on standard error and wipes it at the end.
TEST(ProgressTest, ShownOnATerminalForLargeInputs) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) on this machine";
  WorkDir dir;
  std::string data;
  while (data.size() < (size_t{3} << 19)) data += Repetitive() + NoiseBytes(20000, data.size());
  dir.Put("big", data);
  dir.Put("small", "small input\n");
  // The terminal's output comes back in Stdout, so progress written to standard error is looked
  // for there.
  const RunResult result = OnATerminal(dir, std::string(kVortanix) + " big small");
  ASSERT_TRUE(Ended(result, 0));
  // "\r\x1b[K" returns the cursor to the line start and clears the line before each redraw.
  EXPECT_TRUE(Contains(result.Stdout, "\r\x1b[Kvortanix: big: ")) << Describe(result);
  EXPECT_TRUE(Contains(result.Stdout, "%")) << Describe(result);
  // small is under the threshold and must draw no progress.
  EXPECT_FALSE(Contains(result.Stdout, "small")) << "no progress for a small input";
  EXPECT_TRUE(result.Stdout.ends_with("\r\x1b[K")) << "the line is wiped at the end";
  const RunResult back = Vortanix(dir, {"-dc", "big.vtx"});
  ASSERT_TRUE(Ended(back, 0));
  EXPECT_TRUE(back.Stdout == data);
}

// Compressed data on a terminal is nearly always a forgotten redirection.
TEST(TerminalTest, CompressedDataNeitherGoesToNorComesFromATerminal) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) on this machine";
  WorkDir dir;
  dir.Put("small", "small input\n");
  const Tree before = dir.Snapshot();
  struct Row {
    std::string Args;
    std::string Message;
  };
  for (const Row& row :
       {Row{"-c small", "vortanix: compressed data not written to a terminal; use -f to force it"},
        Row{"-d", "vortanix: compressed data not read from a terminal; use -f to force it"},
        Row{"-t -", "vortanix: compressed data not read from a terminal; use -f to force it"}}) {
    RunOptions options;
    options.Executable = "/usr/bin/script";
    // script -q stays quiet, -e returns the command's status, and -c runs the command on a new
    // terminal; /dev/null discards the typescript. The tool then has a terminal on both standard
    // input and standard output.
    options.Args = {"-qec", std::string(kVortanix) + " " + row.Args, "/dev/null"};
    options.WorkDir = dir.Path();
    const RunResult result = RunTool(options);
    ASSERT_TRUE(Ended(result, 1)) << row.Args;
    // Text through the terminal comes back with \r\n line ends.
    EXPECT_EQ(result.Stdout, row.Message + "\r\n") << row.Args;
  }
  EXPECT_TRUE(SameTree(before, dir.Snapshot()));
}

// --help and -V write to standard output, write nothing to standard error, and create no file.
TEST(InformationTest, HelpAndVersionGoToStandardOutput) {
  WorkDir dir;
  const RunResult help = Vortanix(dir, {"--help"});
  ASSERT_TRUE(Ended(help, 0));
  EXPECT_TRUE(help.Stdout.starts_with("Usage: vortanix [OPTION]... [FILE]...\n"));
  EXPECT_EQ(help.Stderr, "");
  const RunResult version = Vortanix(dir, {"-V"});
  ASSERT_TRUE(Ended(version, 0));
  EXPECT_EQ(version.Stdout, "vortanix 1.0.0\n");
  EXPECT_TRUE(SameTree({}, dir.Snapshot()));
}

}  // namespace
}  // namespace vortanix::cli

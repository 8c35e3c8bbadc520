/*
 * Tests ParseArguments, which turns argument strings into CliOptions or throws EUsageError with a
 * message. Accepted command lines are ParseCase rows; each row compares the parsed options, field
 * by field, with a Parsed value built from the defaults plus one lambda's changes. Refused command
 * lines are RefusalCase rows, matched on their exact message. Separate tests cover the repack
 * options, POSIXLY_CORRECT, help and version, the help text, and the rule against several packed
 * inputs on standard output.
 */
#include "vortanix/cli_options.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vortanix {
namespace {

// Names each test after the row's Name, so those strings must be distinct and made only of
// letters, digits and underscores, as gtest names require.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.Name;
}

CliOptions Parse(const std::vector<std::string>& args) {
  return ParseArguments(args);
}

// The fields a row checks; the rest keep their defaults in every row.
struct Parsed {
  // These defaults are what an empty command line yields, which the NothingIsStdinToStdout row
  // checks with an untouched Parsed: compress mode, normal verbosity, zero threads and the single
  // file "-".
  ToolMode Mode = ToolMode::kCompress;
  bool ToStdout = false;
  bool RemoveInput = false;
  bool Force = false;
  std::optional<std::string> OutputPath;
  Verbosity Level = Verbosity::kNormal;
  std::optional<uint8_t> DistanceBits;
  std::optional<uint8_t> LengthBits;
  std::optional<std::string> PrefixPath;
  unsigned Threads = 0;
  std::vector<std::string> Files = {"-"};
};

// One accepted command line and the fields it must produce.
struct ParseCase {
  const char* Name;
  std::vector<std::string> Args;
  Parsed Expected;
};

// Rows are named, not dumped as bytes, in test names and failure messages.
void PrintTo(const ParseCase& row, std::ostream* os) {
  *os << row.Name;
}

class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

// Compares every field of Parsed and also requires ShowHelp and ShowVersion to be off, since no
// row asks for either.
TEST_P(ParseArgumentsTest, GivesTheOptions) {
  const ParseCase& row = GetParam();
  const CliOptions options = Parse(row.Args);
  const Parsed& expected = row.Expected;
  EXPECT_EQ(options.Mode, expected.Mode);
  EXPECT_EQ(options.ToStdout, expected.ToStdout);
  EXPECT_EQ(options.RemoveInput, expected.RemoveInput);
  EXPECT_EQ(options.Force, expected.Force);
  EXPECT_EQ(options.OutputPath, expected.OutputPath);
  EXPECT_EQ(options.Level, expected.Level);
  EXPECT_EQ(options.DistanceBits, expected.DistanceBits);
  EXPECT_EQ(options.LengthBits, expected.LengthBits);
  EXPECT_EQ(options.PrefixPath, expected.PrefixPath);
  EXPECT_EQ(options.Threads, expected.Threads);
  EXPECT_EQ(options.Files, expected.Files);
  EXPECT_FALSE(options.ShowHelp);
  EXPECT_FALSE(options.ShowVersion);
}

// Starts from the defaults and lets one lambda change them, so a row states only its differences.
// The auto parameter makes this a function template.
Parsed With(auto change) {
  Parsed parsed;
  change(parsed);
  return parsed;
}

// Each row is named by RowName. Several pairs of rows check that the later of two conflicting
// options wins.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{"NothingIsStdinToStdout", {}, {}}, ParseCase{"LoneDashIsStdin", {"-"}, {}},
        ParseCase{"FilesInOrder", {"b", "a", "-", "c"}, With([](Parsed& p) {
                    // File names keep their argument order, and "-" stays where it appears.
                    p.Files = {"b", "a", "-", "c"};
                  })},
        ParseCase{"GroupedShortFlags", {"-dcfv", "x.vtx"}, With([](Parsed& p) {
                    // -dcfv is split into -d, -c, -f and -v.
                    p.Mode = ToolMode::kDecompress;
                    p.ToStdout = p.Force = true;
                    p.Level = Verbosity::kVerbose;
                    p.Files = {"x.vtx"};
                  })},
        ParseCase{"LongFlags",
                  {"--decompress", "--stdout", "--force", "--quiet", "f"},
                  With([](Parsed& p) {
                    p.Mode = ToolMode::kDecompress;
                    p.ToStdout = p.Force = true;
                    p.Level = Verbosity::kQuiet;
                    p.Files = {"f"};
                  })},
        ParseCase{"UncompressAndToStdoutAliases",
                  {"--uncompress", "--to-stdout", "f"},
                  With([](Parsed& p) {
                    // --uncompress and --to-stdout set the same fields as --decompress and
                    // --stdout.
                    p.Mode = ToolMode::kDecompress;
                    p.ToStdout = true;
                    p.Files = {"f"};
                  })},
        ParseCase{"LastModeWins", {"-d", "-t", "-l", "f"}, With([](Parsed& p) {
                    // Each of -d, -t and -l sets the mode; -l, given last, stands.
                    p.Mode = ToolMode::kList;
                    p.Files = {"f"};
                  })},
        ParseCase{"TestMode", {"--test", "f"}, With([](Parsed& p) {
                    p.Mode = ToolMode::kTest;
                    p.Files = {"f"};
                  })},
        ParseCase{
            "RemoveThenKeepKeeps", {"--rm", "-k", "f"}, With([](Parsed& p) { p.Files = {"f"}; })},
        ParseCase{"KeepThenRemoveRemoves", {"-k", "--rm", "f"}, With([](Parsed& p) {
                    // --rm and -k override each other in argument order. Here --rm comes last; the
                    // row before ends with -k and keeps the default of false.
                    p.RemoveInput = true;
                    p.Files = {"f"};
                  })},
        ParseCase{"OutputSeparate", {"-o", "out", "in"}, With([](Parsed& p) {
                    // -o takes the next argument as its value.
                    p.OutputPath = "out";
                    p.Files = {"in"};
                  })},
        ParseCase{"OutputAttached", {"-oout", "in"}, With([](Parsed& p) {
                    // Anything after -o in the same argument is its value, so -oout gives out.
                    p.OutputPath = "out";
                    p.Files = {"in"};
                  })},
        ParseCase{"OutputEndsAGroup", {"-do", "out", "in"}, With([](Parsed& p) {
                    // -o ends a group: in -do, d is a flag and the value of -o is the next
                    // argument.
                    p.Mode = ToolMode::kDecompress;
                    p.OutputPath = "out";
                    p.Files = {"in"};
                  })},
        ParseCase{"OutputLongWithEquals", {"--output=o=1", "in"}, With([](Parsed& p) {
                    // Only the first '=' splits name from value, so the value keeps the second
                    // one.
                    p.OutputPath = "o=1";
                    p.Files = {"in"};
                  })},
        ParseCase{"WidthsSeparateAndAttached",
                  {"--distance-bits", "0", "--length-bits=24", "f"},
                  With([](Parsed& p) {
                    // 0 is the lowest accepted width and 24 the highest; the DistanceTooWide row
                    // refuses 25.
                    p.DistanceBits = 0;
                    p.LengthBits = 24;
                    p.Files = {"f"};
                  })},
        ParseCase{"Prefix", {"--prefix", "p.bin", "f"}, With([](Parsed& p) {
                    p.PrefixPath = "p.bin";
                    p.Files = {"f"};
                  })},
        ParseCase{"ThreadsAttachedShort", {"-T4", "a", "b"}, With([](Parsed& p) {
                    // -T4 holds its value in the same argument, as -oout does.
                    p.Threads = 4;
                    p.Files = {"a", "b"};
                  })},
        ParseCase{"ThreadsSeparateShort", {"-T", "3", "a"}, With([](Parsed& p) {
                    p.Threads = 3;
                    p.Files = {"a"};
                  })},
        ParseCase{"ThreadsLong", {"--threads=2", "a"}, With([](Parsed& p) {
                    p.Threads = 2;
                    p.Files = {"a"};
                  })},
        ParseCase{"DoubleDashEndsOptions", {"-v", "--", "-d", "--rm", "-"}, With([](Parsed& p) {
                    // After --, every argument is a file, even ones shaped like options and "-".
                    p.Level = Verbosity::kVerbose;
                    p.Files = {"-d", "--rm", "-"};
                  })},
        ParseCase{"LastVerbosityWins", {"-v", "-q", "f"}, With([](Parsed& p) {
                    p.Level = Verbosity::kQuiet;
                    p.Files = {"f"};
                  })},
        ParseCase{"OptionsAfterFiles", {"a", "-d", "b", "-T2"}, With([](Parsed& p) {
                    // Options after file names still apply, and -T2 sets two threads.
                    p.Mode = ToolMode::kDecompress;
                    p.Threads = 2;
                    p.Files = {"a", "b"};
                  })},
        ParseCase{
            "UniqueAbbreviations", {"--dec", "--thr=3", "--len", "4", "f"}, With([](Parsed& p) {
              // Each abbreviation matches exactly one long option. Its value may follow attached
              // with '=' or as the next argument.
              p.Mode = ToolMode::kDecompress;
              p.Threads = 3;
              p.LengthBits = 4;
              p.Files = {"f"};
            })}),
    RowName<ParseCase>);

// One refused command line and the exact message its EUsageError must carry.
struct RefusalCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Message;
};

// Rows are named, not dumped as bytes, in test names and failure messages.
void PrintTo(const RefusalCase& row, std::ostream* os) {
  *os << row.Name;
}

class RefusedArgumentsTest : public ::testing::TestWithParam<RefusalCase> {};

// Only EUsageError is caught. Any other exception escapes and fails the test, and a normal return
// reaches FAIL.
TEST_P(RefusedArgumentsTest, SaysWhatIsWrong) {
  try {
    Parse(GetParam().Args);
    FAIL() << "accepted";
  } catch (const EUsageError& error) {
    EXPECT_EQ(error.Message(), GetParam().Message);
  }
}

// Messages are compared exactly. A negative width counts as not a number rather than out of range,
// and a width too large for any integer is out of range with its digits as typed. An abbreviated
// flag given a value is named in full, and an unknown letter inside a short group is named alone.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedArgumentsTest,
    ::testing::Values(
        RefusalCase{"UnknownShort", {"-dx"}, "unknown option '-x'"},
        RefusalCase{"UnknownLong", {"--best"}, "unknown option '--best'"},
        RefusalCase{"FlagWithValue", {"--force=yes"}, "option '--force' takes no value"},
        RefusalCase{"MissingValueShort", {"f", "-T"}, "option '-T' needs a value"},
        RefusalCase{
            "MissingValueLong", {"--distance-bits"}, "option '--distance-bits' needs a value"},
        RefusalCase{"DistanceTooWide",
                    {"--distance-bits", "25"},
                    "--distance-bits: 25 is out of range (0 to 24)"},
        RefusalCase{"LengthHuge",
                    {"--length-bits=99999999999999999999"},
                    "--length-bits: 99999999999999999999 is out of range (0 to 24)"},
        RefusalCase{
            "LengthNegative", {"--length-bits", "-1"}, "--length-bits: '-1' is not a number"},
        RefusalCase{
            "WidthNotANumber", {"--distance-bits=12x"}, "--distance-bits: '12x' is not a number"},
        RefusalCase{"WidthEmpty", {"--distance-bits="}, "--distance-bits: '' is not a number"},
        RefusalCase{"ThreadsNotANumber", {"-Tmany"}, "-T: 'many' is not a number"},
        RefusalCase{
            "OutputWithSeveralInputs", {"-o", "out", "a", "b"}, "-o needs exactly one input file"},
        RefusalCase{
            "OutputWithStdout", {"-c", "-o", "out", "a"}, "-o and -c cannot be used together"},
        RefusalCase{"OutputWithTest",
                    {"-t", "-o", "out", "a"},
                    "-o has no use with -t or -l, which write no file"},
        RefusalCase{"OutputEmpty", {"--output=", "a"}, "--output: the output file name is empty"},
        RefusalCase{"RemoveWithStdout",
                    {"--rm", "-c", "a"},
                    "--rm cannot be used with -c, which keeps the input"},
        RefusalCase{"RemoveWithList", {"--rm", "-l", "a"}, "--rm has no use with -t or -l"},
        RefusalCase{"AmbiguousAbbreviation", {"--d", "a"}, "option '--d' is ambiguous"},
        RefusalCase{"AbbreviatedFlagWithValue", {"--forc=1"}, "option '--force' takes no value"},
        RefusalCase{"AbbreviatedAliasWithValue", {"--to=1"}, "option '--to-stdout' takes no value"},
        RefusalCase{"AliasWithValue", {"--uncompress=1"}, "option '--uncompress' takes no value"},
        RefusalCase{
            "UnknownShortAfterALongValue", {"--output=x", "-dZk", "a"}, "unknown option '-Z'"}),
    RowName<RefusalCase>);

// Repacking, containers and trees: options that only make sense together
// with some modes.
INSTANTIATE_TEST_SUITE_P(
    Repack, RefusedArgumentsTest,
    ::testing::Values(
        RefusalCase{"OffsetWhenCompressing", {"--offset", "9", "a"}, "--offset needs -d, -t or -l"},
        RefusalCase{"ScanWhenCompressing", {"--scan", "a"}, "--scan needs -d, -t or -l"},
        RefusalCase{
            "LikeWhenDecoding", {"-d", "--like", "o.vtx", "a"}, "--like is for compressing"},
        RefusalCase{
            "MaxSizeWhenListing", {"-l", "--max-size=9", "a"}, "--max-size is for compressing"},
        RefusalCase{"LikeWithPrefix",
                    {"--like", "o.vtx", "--prefix", "p", "a"},
                    "--like and --prefix cannot be used together: --like copies the prefix"},
        RefusalCase{"OffsetWithScan",
                    {"-l", "--scan", "--offset=3", "a"},
                    "--offset and --scan cannot be used together"},
        RefusalCase{"ScanWithStdout",
                    {"-dc", "--scan", "a"},
                    "--scan writes each stream to a file of its own; -c and -o cannot be used"},
        RefusalCase{"ScanWithRemove",
                    {"-d", "--rm", "--scan", "a"},
                    "--rm cannot be used with --offset or --scan"},
        RefusalCase{"OutputDirWithTest",
                    {"-t", "--output-dir", "d", "a"},
                    "--output-dir has no use with -t or -l"},
        RefusalCase{"OutputDirWithOutput",
                    {"--output-dir=d", "-o", "x", "a"},
                    "--output-dir cannot be used with -c or -o"},
        RefusalCase{"OutputWithRecursive",
                    {"-r", "-o", "x", "tree"},
                    "-o cannot be used with -r, which may find several files"},
        RefusalCase{
            "OffsetNotANumber", {"-l", "--offset=0x10", "a"}, "--offset: '0x10' is not a number"},
        RefusalCase{"MaxSizeHuge",
                    {"--max-size", "99999999999999999999", "a"},
                    "--max-size: 99999999999999999999 is out of range"},
        RefusalCase{
            "OutputDirEmpty", {"--output-dir=", "a"}, "--output-dir: the directory name is empty"}),
    RowName<RefusalCase>);

// Checks the values the repack options store; the refusal rows only reject these options in the
// wrong company.
TEST(ParseArgumentsTest, TakesTheRepackOptions) {
  const CliOptions packing =
      Parse({"--like", "orig.vtx", "--max-size=4294967296", "-r", "--output-dir", "out", "tree"});
  EXPECT_EQ(packing.LikePath, "orig.vtx");
  // 4294967296 is one past the largest 32-bit value, so MaxSize holds more than 32 bits.
  EXPECT_EQ(packing.MaxSize, uint64_t{4294967296});
  EXPECT_TRUE(packing.Recursive);
  EXPECT_EQ(packing.OutputDir, "out");
  EXPECT_EQ(packing.Files, std::vector<std::string>{"tree"});

  // --offset accepts the largest 64-bit value.
  const CliOptions offset = Parse({"-d", "--offset", "18446744073709551615", "c.bin"});
  EXPECT_EQ(offset.Offset, UINT64_MAX);
  EXPECT_FALSE(offset.Scan);
  const CliOptions scan = Parse({"-t", "--scan", "--recursive", "c.bin"});
  EXPECT_TRUE(scan.Scan);
  EXPECT_TRUE(scan.Recursive);
  // Without --offset, Offset tests false.
  EXPECT_FALSE(scan.Offset);
}

// Scripts run under POSIXLY_CORRECT too; the command line means the same.
TEST(ParseArgumentsTest, PosixlyCorrectChangesNothing) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // POSIXLY_CORRECT is unset before any assertion runs, so a failure here cannot leave it set for
  // later tests.
  const CliOptions options = Parse({"a", "-d", "b"});
  ::unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(options.Mode, ToolMode::kDecompress);
  EXPECT_EQ(options.Files, (std::vector<std::string>{"a", "b"}));
}

TEST(ParseArgumentsTest, HelpAndVersionWinOverConflicts) {
  // -c with -o alone is refused, yet --help still wins.
  EXPECT_TRUE(Parse({"-c", "-o", "x", "--help"}).ShowHelp);
  // -V is the short form that sets ShowVersion.
  EXPECT_TRUE(Parse({"-V"}).ShowVersion);
}

// HelpText must mention each long option and an "Exit status" section.
TEST(HelpTextTest, NamesEveryOption) {
  const std::string help = HelpText();
  for (const char* option :
       {"--decompress", "--test",    "--list",  "--stdout",    "--output",        "--keep",
        "--rm",         "--force",   "--quiet", "--verbose",   "--distance-bits", "--length-bits",
        "--prefix",     "--threads", "--help",  "--version",   "Exit status",     "--like",
        "--max-size",   "--offset",  "--scan",  "--recursive", "--output-dir"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// A Vortanix file holds one stream: several packed inputs on standard output
// are refused; several decoded ones, or packed ones to files, are not.
TEST(OneStreamPerOutputTest, SeveralPackedInputsOnStandardOutputAreRefused) {
  // Refused: two inputs with -c, even one name given twice, and two or more "-" inputs, which pack
  // to standard output even without -c.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-c", "a", "b"},
                                               {"--stdout", "a", "a"},
                                               {"-", "-"},
                                               {"a", "-", "b", "-"}}) {
    // The row's first argument labels a failure.
    EXPECT_THROW(Parse(args), EUsageError) << args.front();
  }
  // Accepted: decoding several inputs to standard output, packing several to files, one input with
  // -c, one "-" beside a file, and -t, which writes nothing.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-dc", "a", "b"},
                                               {"a", "b"},
                                               {"-c", "a"},
                                               {"a", "-"},
                                               {"-t", "-", "-"}}) {
    EXPECT_NO_THROW(Parse(args)) << args.front();
  }
}

}  // namespace
}  // namespace vortanix

// vortanix-dec as a user meets it: every path of a run, the output names, the
// waits for Enter, the console failing underneath it, and how it saves.
// Each case is a row: the files given, the arguments, the exact console
// lines, the exit status and the files the run must leave.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/crafted_files.h"
#include "support/run_tool.h"
#include "support/scenario.h"
#include "support/tool_texts.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

using testing::AsString;
using testing::ExampleFile;
using testing::Header;
using testing::OverrunExampleFile;
using testing::StreamBuilder;
using testing::VortanixFile;

using std::chrono::milliseconds;
using std::chrono::seconds;

// Long enough for a child that is going to exit to have exited; a child
// still running after it is waiting.
constexpr milliseconds kSettle{300};
constexpr milliseconds kLineArrives = seconds(10);

const std::string kDecoded = "ababababab";
const std::string kPrecious = "an older file that a failed run must not touch\n";

// The example file behind a 32-byte prefix that is not the magic.
std::string HeaderAt32File() {
  return std::string(32, 'p') + AsString(ExampleFile());
}

// With a length field of 32 bits, a field of all ones but one is a match of
// length 0: it copies one byte and leaves the expected size unchanged.
std::string LengthZeroFile() {
  return AsString(
      VortanixFile(3, StreamBuilder(1, 32).Literal(0x07).Match(1, 0).Literal(0x08).Literal(0x09)));
}

// A match as the first token that already overruns: the output stays empty.
std::string FirstMatchOverrunsFile() {
  return AsString(VortanixFile(1, StreamBuilder(4, 4).Match(1, 2)));
}

// A match reaching one byte before the start of the output.
std::string SourceBeforeOutputFile() {
  return AsString(VortanixFile(3, StreamBuilder(4, 4).Literal('x').Match(2, 2)));
}

// 28 literals fill the 32 stream bytes but for 4 bits; the size asks for more.
std::string StreamEndsEarlyFile() {
  return AsString(VortanixFile(100, StreamBuilder(4, 4).Literals(std::string(28, 'z'))));
}

// The magic only at 32 in a 48-byte file: the stream is empty.
std::string HeaderAt32EmptyStreamFile() {
  return std::string(32, 'p') + AsString(Header(10, 4, 4));
}

std::string WithMagic(std::string_view magic) {
  return std::string(magic) + AsString(ExampleFile()).substr(8);
}

// ---------------------------------------------------------------------------
// Every path of a run.

struct LifecycleCase {
  std::string Name;
  Tree Given;
  std::vector<std::string> Args;
  int Waits;  // how often the run waits for Enter
  Expected Want;
};

void PrintTo(const LifecycleCase& c, std::ostream* os) {
  *os << c.Name;
}

std::vector<LifecycleCase> LifecycleCases() {
  const Tree example = {{"ex1.bin", AsString(ExampleFile())}};
  const Tree overrun = {{"ex2.bin", AsString(OverrunExampleFile())}};
  const Tree far = {{"far.bin", SourceBeforeOutputFile()}};
  const auto with = [](Tree tree, const std::string& name, const std::string& bytes) {
    tree[name] = bytes;
    return tree;
  };
  return {
      // No argument: the usage line and one wait.
      {"NoArgument", {}, {}, 1, {{std::string(kUsage)}, 0, {}}},
      {"OnlyAnEmptyArgument", {}, {""}, 1, {{std::string(kUsage)}, 0, {}}},
      {"OnlyEmptyArguments", {}, {"", "", ""}, 1, {{std::string(kUsage)}, 0, {}}},

      // Decoded: the success line, no wait.
      {"Decoded", example, {"ex1.bin"}, 0, {{Success("ex1.bin")}, 0, {{"ex1_dec.bin", kDecoded}}}},
      {"DecodedWithHeaderAt32",
       {{"pre.bin", HeaderAt32File()}},
       {"pre.bin"},
       0,
       {{Success("pre.bin")}, 0, {{"pre_dec.bin", kDecoded}}}},
      {"DecodedWithALengthZeroMatch",
       {{"len0.bin", LengthZeroFile()}},
       {"len0.bin"},
       0,
       {{Success("len0.bin")}, 0, {{"len0_dec.bin", "\x07\x07\x08\x09"}}}},
      {"DecodedToArgumentTwo",
       example,
       {"ex1.bin", "out.bin"},
       0,
       {{Success("ex1.bin")}, 0, {{"out.bin", kDecoded}}}},
      {"EmptyArgumentBeforeTheInput",
       example,
       {"", "ex1.bin"},
       0,
       {{Success("ex1.bin")}, 0, {{"ex1_dec.bin", kDecoded}}}},
      {"EmptyArgumentBeforeTheOutput",
       example,
       {"ex1.bin", "", "out.bin"},
       0,
       {{Success("ex1.bin")}, 0, {{"out.bin", kDecoded}}}},
      {"ThirdArgumentIgnored",
       example,
       {"ex1.bin", "out.bin", "third.bin"},
       0,
       {{Success("ex1.bin")}, 0, {{"out.bin", kDecoded}}}},
      // The longest name a directory takes is a name the output can have.
      {"DecodedToTheLongestFileName",
       example,
       {"ex1.bin", std::string(255, 'n')},
       0,
       {{Success("ex1.bin")}, 0, {{std::string(255, 'n'), kDecoded}}}},
      {"ReplacesAnExistingOutput",
       with(example, "out.bin", kPrecious),
       {"ex1.bin", "out.bin"},
       0,
       {{Success("ex1.bin")}, 0, {{"out.bin", kDecoded}}}},
      {"ReplacesTheInputItself",
       example,
       {"ex1.bin", "ex1.bin"},
       0,
       {{Success("ex1.bin")}, 0, {{"ex1.bin", kDecoded}}}},

      // Decoded after the diagnostic: its wait, then saved as usual.
      {"DiagnosticThenSaved",
       overrun,
       {"ex2.bin"},
       1,
       {{std::string(kDiagnostic), Success("ex2.bin")}, 0, {{"ex2_dec.bin", "a"}}}},
      {"DiagnosticOnTheFirstTokenSavesAnEmptyFile",
       {{"first.bin", FirstMatchOverrunsFile()}},
       {"first.bin"},
       1,
       {{std::string(kDiagnostic), Success("first.bin")}, 0, {{"first_dec.bin", ""}}}},

      // Not a Vortanix file: the rejection line, one wait, no output.
      {"RejectsAnEmptyFile", {{"in.bin", ""}}, {"in.bin"}, 1, {{std::string(kRejection)}, 1, {}}},
      {"RejectsOneByte", {{"in.bin", "V"}}, {"in.bin"}, 1, {{std::string(kRejection)}, 1, {}}},
      {"Rejects47BytesWithTheMagic",
       {{"in.bin", AsString(ExampleFile()).substr(0, 47)}},
       {"in.bin"},
       1,
       {{std::string(kRejection)}, 1, {}}},
      {"RejectsWithoutTheMagic",
       {{"in.bin", std::string(48, '\0')}},
       {"in.bin"},
       1,
       {{std::string(kRejection)}, 1, {}}},
      {"RejectsTheMagicAt16",
       {{"in.bin", std::string(16, 'p') + AsString(ExampleFile())}},
       {"in.bin"},
       1,
       {{std::string(kRejection)}, 1, {}}},
      {"RejectsTheMagicInLowerCase",
       {{"in.bin", WithMagic("vortanix")}},
       {"in.bin"},
       1,
       {{std::string(kRejection)}, 1, {}}},
      {"RejectsTheMagicInUpperCase",
       {{"in.bin", WithMagic("VORTANIX")}},
       {"in.bin"},
       1,
       {{std::string(kRejection)}, 1, {}}},
      {"RejectionCreatesNoArgumentTwo",
       {{"in.bin", ""}},
       {"in.bin", "out.bin"},
       1,
       {{std::string(kRejection)}, 1, {}}},
      {"RejectionKeepsAnExistingArgumentTwo",
       {{"in.bin", "V"}, {"out.bin", kPrecious}},
       {"in.bin", "out.bin"},
       1,
       {{std::string(kRejection)}, 1, {}}},

      // Decoding fails: the message, one wait, no output, old files kept.
      {"MatchSourceBeforeTheOutput", far, {"far.bin"}, 1, {{std::string(kReadError)}, 1, {}}},
      {"StreamEndsEarly",
       {{"short.bin", StreamEndsEarlyFile()}},
       {"short.bin"},
       1,
       {{std::string(kReadError)}, 1, {}}},
      {"HeaderAt32WithAnEmptyStream",
       {{"in.bin", HeaderAt32EmptyStreamFile()}},
       {"in.bin"},
       1,
       {{std::string(kReadError)}, 1, {}}},
      {"ReadErrorKeepsArgumentTwo",
       with(far, "out.bin", kPrecious),
       {"far.bin", "out.bin"},
       1,
       {{std::string(kReadError)}, 1, {}}},
      {"ReadErrorKeepsTheDerivedOutput",
       with(far, "far_dec.bin", kPrecious),
       {"far.bin"},
       1,
       {{std::string(kReadError)}, 1, {}}},

      // The input cannot be opened.
      {"MissingInput",
       {},
       {"missing.bin"},
       1,
       {{"ファイル {cwd}/missing.bin は開けません。 No such file or directory "}, 1, {}}},
      {"MissingInputInAMissingDirectory",
       {},
       {"nodir/missing.bin"},
       1,
       {{OpenMessage("{cwd}/nodir/missing.bin", ENOENT)}, 1, {}}},
      // Joined to the current directory as text, not resolved.
      {"MissingInputBehindDotSlash",
       {},
       {"./missing.bin"},
       1,
       {{OpenMessage("{cwd}/./missing.bin", ENOENT)}, 1, {}}},
      {"MissingInputByAbsolutePath",
       {},
       {"{cwd}/missing.bin"},
       1,
       {{OpenMessage("{cwd}/missing.bin", ENOENT)}, 1, {}}},
      {"InputIsADirectory",
       {{"adir", DirEntry()}},
       {"adir"},
       1,
       {{OpenMessage("{cwd}/adir", EISDIR)}, 1, {}}},
      {"InputBelowAFile",
       example,
       {"ex1.bin/x"},
       1,
       {{OpenMessage("{cwd}/ex1.bin/x", ENOTDIR)}, 1, {}}},

      // The output cannot be created or written.
      {"OutputDirectoryMissing",
       example,
       {"ex1.bin", "nodir/out.bin"},
       1,
       {{"ファイル \"{cwd}/nodir/out.bin\" を作成できません。No such file or directory"}, 1, {}}},
      {"OutputIsADirectory",
       with(example, "adir", DirEntry()),
       {"ex1.bin", "adir"},
       1,
       {{CreateMessage("{cwd}/adir", EISDIR)}, 1, {}}},
      {"OutputBelowAFile",
       example,
       {"ex1.bin", "ex1.bin/out"},
       1,
       {{CreateMessage("{cwd}/ex1.bin/out", ENOTDIR)}, 1, {}}},
      {"OutputToAFullDevice",
       example,
       {"ex1.bin", "/dev/full"},
       1,
       {{std::string(kWriteError)}, 1, {}}},
      {"DiagnosticThenCreateFailure",
       overrun,
       {"ex2.bin", "nodir/out.bin"},
       2,
       {{std::string(kDiagnostic), CreateMessage("{cwd}/nodir/out.bin", ENOENT)}, 1, {}}},
  };
}

class LifecycleTest : public ::testing::TestWithParam<LifecycleCase> {
 protected:
  // A fresh directory per run, so every stdin variant starts from the same files.
  void Check(const RunOptions& options) {
    const LifecycleCase& c = GetParam();
    WorkDir dir;
    dir.Put(c.Given);
    const Tree before = dir.Snapshot();
    ExpectRun(RunIn(dir, c.Args, options), c.Want, dir, before);
  }
};

// Standard input holds more lines than needed: each wait takes exactly one
// line, up to and including its line feed, and nothing more is read.
TEST_P(LifecycleTest, TakesOneLinePerWait) {
  const int waits = GetParam().Waits;
  std::string lines;
  for (int i = 0; i <= waits; ++i) lines += "ok\n";
  const InputFile input(lines + "never read");
  RunOptions options;
  options.Stdin = Input::kFile;
  options.StdinFd = input.Fd();
  Check(options);
  EXPECT_EQ(input.Consumed(), 3 * waits);
}

// At the end of input every wait returns at once with the same lines. A run
// that does not wait gets a pipe that never ends and must finish by itself.
TEST_P(LifecycleTest, SameWithInputAtItsEnd) {
  RunOptions options;
  options.Stdin = GetParam().Waits > 0 ? Input::kBytes : Input::kHeldOpen;
  Check(options);
}

TEST_P(LifecycleTest, SameWithInputFromDevNull) {
  RunOptions options;
  options.Stdin = Input::kDevNull;
  Check(options);
}

INSTANTIATE_TEST_SUITE_P(Paths, LifecycleTest, ::testing::ValuesIn(LifecycleCases()),
                         RowName<LifecycleCase>);

// A file that delivers fewer bytes than its size says (sysfs files report a
// page): the read error, and the output side untouched.
TEST(Loading, InputShorterThanItsSizeIsAReadError) {
  const std::string input = "/sys/devices/system/cpu/online";
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(input, error);
  if (error || size <= 4) GTEST_SKIP() << "no sysfs file that claims more than it holds";
  WorkDir dir;
  dir.Put("out.bin", kPrecious);
  const Tree before = dir.Snapshot();
  RunOptions options;
  options.Stdin = Input::kBytes;
  options.StdinBytes = "\n";
  ExpectRun(RunIn(dir, {input, "out.bin"}, options), {{std::string(kReadError)}, 1}, dir, before);
}

// ---------------------------------------------------------------------------
// Output names derived from argument 1, and the name in the success line.

struct NamingCase {
  std::string Name;
  std::string Input;      // argument 1
  std::string Output;     // the derived output path
  std::string NameShown;  // in the success line
};

void PrintTo(const NamingCase& c, std::ostream* os) {
  *os << c.Name;
}

class NamingTest : public ::testing::TestWithParam<NamingCase> {};

// A path as a key of the directory's snapshot.
std::string Relative(std::string_view path, const WorkDir& dir) {
  std::string relative = InDir(path, dir);
  if (relative.starts_with(dir.Path() + "/")) relative.erase(0, dir.Path().size() + 1);
  return std::filesystem::path(relative).lexically_normal().string();
}

TEST_P(NamingTest, WritesBesideTheInput) {
  const NamingCase& c = GetParam();
  WorkDir dir;
  dir.Put(Relative(c.Input, dir), AsString(ExampleFile()));
  const Tree before = dir.Snapshot();
  const std::string output = Relative(c.Output, dir);
  ExpectRun(RunIn(dir, {c.Input}), {{Success(c.NameShown)}, 0, {{output, kDecoded}}}, dir, before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamingTest,
    ::testing::Values(
        NamingCase{"OrdinaryExtension", "data.bin", "data_dec.bin", "data.bin"},
        NamingCase{"NoExtension", "data", "data_dec", "data"},
        NamingCase{"OnlyTheLastExtension", "archive.tar.gz", "archive.tar_dec.gz",
                   "archive.tar.gz"},
        NamingCase{"AllExtension", ".bin", "_dec.bin", ".bin"},
        NamingCase{"EndsInADot", "name.", "name_dec.", "name."},
        NamingCase{"DotBeforeABackslash", "dir.old\\data", "dir.old\\data_dec", "data"},
        NamingCase{"ColonEndsTheScan", "C:file.x", "C:file_dec.x", "file.x"},
        NamingCase{"DriveAndBackslashes", "C:\\in\\x.bin", "C:\\in\\x_dec.bin", "x.bin"},
        // "/" separates like "\": a dot before it starts no extension.
        NamingCase{"DotBeforeASlash", "a.b/c", "a.b/c_dec", "c"},
        NamingCase{"CurrentDirectoryPrefix", "./data", "./data_dec", "data"},
        NamingCase{"DotInTheDirectoryName", "dir.old/data", "dir.old/data_dec", "data"},
        NamingCase{"Subdirectory", "sub/x.bin", "sub/x_dec.bin", "x.bin"},
        NamingCase{"AllExtensionInADottedDirectory", "sub.d/.hidden", "sub.d/_dec.hidden",
                   ".hidden"},
        // Path bytes pass through as they are, UTF-8 or not.
        NamingCase{"BytesThatAreNotUtf8", "caf\xE9.bin", "caf\xE9_dec.bin", "caf\xE9.bin"},
        NamingCase{"AbsolutePath", "{cwd}/abs/x.y.bin", "{cwd}/abs/x.y_dec.bin", "x.y.bin"}),
    RowName<NamingCase>);

// ---------------------------------------------------------------------------
// The usage line names the executable file that runs, not what argv[0] says.

TEST(OwnName, UsageShowsTheRunningExecutablesFileName) {
  WorkDir dir;
  std::filesystem::copy_file(kToolPath, dir.Abs("renamed-decoder"));
  std::filesystem::create_symlink(kToolPath, dir.Abs("linked-decoder"));
  struct Start {
    std::string Executable;
    std::optional<std::string> Argv0;
    std::string Shown;
  };
  const std::vector<Start> starts = {
      // A copy is a different file, so its own name shows.
      {dir.Abs("renamed-decoder"), std::nullopt, "renamed-decoder"},
      // A link is resolved to the file it names.
      {dir.Abs("linked-decoder"), std::nullopt, "vortanix-dec"},
      {kToolPath, "C:\\Tools\\other.exe", "vortanix-dec"},
      {kToolPath, "/usr/bin/something-else", "vortanix-dec"},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.Executable + " started as " + start.Argv0.value_or(start.Executable));
    RunOptions options;
    options.Executable = start.Executable;
    options.Argv0 = start.Argv0;
    options.Stdin = Input::kBytes;
    options.StdinBytes = "\n";
    const RunResult result = RunIn(dir, {}, options);
    EXPECT_TRUE(EndedWith(result, 0));
    EXPECT_EQ(result.Stdout, Screen({UsageFor(start.Shown)})) << Describe(result);
  }
}

// ---------------------------------------------------------------------------
// A wait really waits: with a pipe held open the run stays at its wait, its
// lines already out and nothing saved, until a line arrives.

struct WaitCase {
  std::string Name;
  Tree Given;
  std::vector<std::string> Args;
  std::vector<std::vector<std::string>> LinesBeforeEachWait;
  Expected Want;  // the whole screen after the last line feed
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.Name;
}

class WaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, BlocksUntilALineArrives) {
  const WaitCase& c = GetParam();
  WorkDir dir;
  dir.Put(c.Given);
  const Tree before = dir.Snapshot();
  RunOptions options;
  options.WorkDir = dir.Path();
  for (const std::string& arg : c.Args) options.Args.push_back(InDir(arg, dir));
  options.Stdin = Input::kHeldOpen;
  ToolProcess tool(options);
  std::vector<std::string> shown;
  for (const std::vector<std::string>& lines : c.LinesBeforeEachWait) {
    for (const std::string& line : lines) shown.push_back(InDir(line, dir));
    ASSERT_TRUE(tool.AwaitStdout(Screen(shown), kLineArrives)) << "line not out before the wait";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(tool.Running()) << "did not wait for Enter";
    EXPECT_TRUE(SameTree(before, dir.Snapshot())) << "touched files while waiting";
    tool.Send("typed text\n");
  }
  const RunResult result = tool.Finish();
  ExpectRun(result, c.Want, dir, before);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitTest,
    ::testing::Values(
        WaitCase{"AfterTheUsageLine", {}, {}, {{std::string(kUsage)}}, {{std::string(kUsage)}, 0}},
        WaitCase{"AfterTheRejection",
                 {{"in.bin", "V"}},
                 {"in.bin"},
                 {{std::string(kRejection)}},
                 {{std::string(kRejection)}, 1}},
        WaitCase{"AfterAFailure",
                 {{"far.bin", SourceBeforeOutputFile()}},
                 {"far.bin"},
                 {{std::string(kReadError)}},
                 {{std::string(kReadError)}, 1}},
        // The output is saved only after the diagnostic's Enter.
        WaitCase{"AfterTheDiagnostic",
                 {{"ex2.bin", AsString(OverrunExampleFile())}},
                 {"ex2.bin"},
                 {{std::string(kDiagnostic)}},
                 {{std::string(kDiagnostic), Success("ex2.bin")}, 0, {{"ex2_dec.bin", "a"}}}},
        WaitCase{"AfterTheDiagnosticAndAFailure",
                 {{"ex2.bin", AsString(OverrunExampleFile())}},
                 {"ex2.bin", "nodir/out.bin"},
                 {{std::string(kDiagnostic)}, {CreateMessage("{cwd}/nodir/out.bin", ENOENT)}},
                 {{std::string(kDiagnostic), CreateMessage("{cwd}/nodir/out.bin", ENOENT)}, 1}}),
    RowName<WaitCase>);

// ---------------------------------------------------------------------------
// The console fails underneath the tool: a refused write or read is reported
// by the handler when it can be, and otherwise on standard error with status
// 1. No signal ends the run.

struct ConsoleCase {
  std::string Name;
  Input Stdin;
  Output Stdout;
  Tree Given;
  std::vector<std::string> Args;
  Expected Want;       // Lines only checked when standard output is captured
  std::string Report;  // the message on standard error; empty for none
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.Name;
}

std::vector<ConsoleCase> ConsoleCases() {
  const Tree example = {{"ex1.bin", AsString(ExampleFile())}};
  const std::string closed_stdin = InOutError(EBADF);
  return {
      // Standard output refuses the banner: nothing else happens.
      {"StdoutFullDevice",
       Input::kBytes,
       Output::kDevFull,
       {},
       {},
       {{}, 1},
       std::string(kDiskFull)},
      {"StdoutFullDeviceWithAnInput",
       Input::kBytes,
       Output::kDevFull,
       example,
       {"ex1.bin"},
       {{}, 1},
       std::string(kDiskFull)},
      {"StdoutClosed",
       Input::kBytes,
       Output::kClosed,
       example,
       {"ex1.bin"},
       {{}, 1},
       InOutError(EBADF)},
      {"StdoutReaderGone", Input::kBytes, Output::kReaderGone, {}, {}, {{}, 1}, InOutError(EPIPE)},
      {"StdoutReaderGoneWithAnInput",
       Input::kBytes,
       Output::kReaderGone,
       example,
       {"ex1.bin"},
       {{}, 1},
       InOutError(EPIPE)},

      // A console gone after a hangup: EIO has no message of its own.
      {"StdoutTerminalGone",
       Input::kBytes,
       Output::kTerminalGone,
       {},
       {},
       {{}, 1},
       InOutError(EIO)},
      {"StdinTerminalGoneAtTheUsageLine",
       Input::kTerminalGone,
       Output::kCapture,
       {},
       {},
       {{std::string(kUsage), InOutError(EIO)}, 1},
       InOutError(EIO)},

      // Descriptor 0 closed: a wait's read is refused. Inside the run the
      // handler reports it, then its own wait fails the same way.
      {"StdinClosedAtTheUsageLine",
       Input::kClosed,
       Output::kCapture,
       {},
       {},
       {{std::string(kUsage), closed_stdin}, 1},
       closed_stdin},
      {"StdinClosedAtTheRejection",
       Input::kClosed,
       Output::kCapture,
       {{"in.bin", "V"}},
       {"in.bin"},
       {{std::string(kRejection), closed_stdin}, 1},
       closed_stdin},
      {"StdinClosedAtAFailure",
       Input::kClosed,
       Output::kCapture,
       {{"far.bin", SourceBeforeOutputFile()}},
       {"far.bin"},
       {{std::string(kReadError)}, 1},
       closed_stdin},
      // The diagnostic's wait fails inside decoding: nothing is saved.
      {"StdinClosedAtTheDiagnostic",
       Input::kClosed,
       Output::kCapture,
       {{"ex2.bin", AsString(OverrunExampleFile())}},
       {"ex2.bin"},
       {{std::string(kDiagnostic), closed_stdin}, 1},
       closed_stdin},
      {"StdinClosedWithoutAWait",
       Input::kClosed,
       Output::kCapture,
       example,
       {"ex1.bin"},
       {{Success("ex1.bin")}, 0, {{"ex1_dec.bin", kDecoded}}},
       ""},
  };
}

class ConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleTest, ReportsAndEndsWithoutASignal) {
  const ConsoleCase& c = GetParam();
  WorkDir dir;
  dir.Put(c.Given);
  const Tree before = dir.Snapshot();
  RunOptions options;
  options.Stdin = c.Stdin;
  options.StdinBytes = "\n\n";
  options.Stdout = c.Stdout;
  const RunResult result = RunIn(dir, c.Args, options);
  EXPECT_TRUE(EndedWith(result, c.Want.Status));
  if (c.Stdout == Output::kCapture) {
    EXPECT_EQ(result.Stdout, Screen(c.Want.Lines)) << Describe(result);
  }
  if (c.Report.empty()) {
    EXPECT_EQ(result.Stderr, "") << Describe(result);
  } else {
    ExpectReport(result, c.Report);
  }
  Tree want = before;
  for (const auto& [name, entry] : c.Want.Outputs) want[name] = entry;
  EXPECT_TRUE(SameTree(want, dir.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Failures, ConsoleTest, ::testing::ValuesIn(ConsoleCases()),
                         RowName<ConsoleCase>);

// ---------------------------------------------------------------------------
// Saving: a replaced file keeps its kind and mode, a failed save destroys
// nothing, and held files are respected.

TEST(Saving, SymlinkedOutputStaysALinkAndItsTargetGetsTheContent) {
  WorkDir dir;
  dir.Put({{"ex1.bin", AsString(ExampleFile())},
           {"sub/target.bin", kPrecious},
           {"out.bin", LinkEntry("sub/target.bin")}});
  Tree before = dir.Snapshot();
  ExpectRun(RunIn(dir, {"ex1.bin", "out.bin"}),
            {{Success("ex1.bin")}, 0, {{"sub/target.bin", kDecoded}}}, dir, before);
}

TEST(Saving, ReplacedFileKeepsItsPermissionBits) {
  struct Row {
    std::vector<std::string> Args;
    std::string Replaced;
    mode_t Mode;
  };
  // Under umask 022 a new file would get 0644, so none of these can arise
  // by chance.
  const std::vector<Row> rows = {
      {{"ex1.bin", "out.bin"}, "out.bin", 0600}, {{"ex1.bin", "out.bin"}, "out.bin", 0664},
      {{"ex1.bin", "out.bin"}, "out.bin", 0751}, {{"ex1.bin"}, "ex1_dec.bin", 0604},
      {{"ex1.bin", "ex1.bin"}, "ex1.bin", 0640},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Replaced + " with mode 0" + std::to_string(row.Mode));
    WorkDir dir;
    dir.Put({{"ex1.bin", AsString(ExampleFile())}, {row.Replaced, kPrecious}});
    dir.Chmod(row.Replaced, row.Mode);
    const Tree before = dir.Snapshot();
    RunOptions options;
    options.Umask = 022;
    ExpectRun(RunIn(dir, row.Args, options), {{Success("ex1.bin")}, 0, {{row.Replaced, kDecoded}}},
              dir, before);
    EXPECT_EQ(dir.Mode(row.Replaced), row.Mode);
  }
}

// A new output gets what a directly created file gets, 0666 less the umask
// (not the 0600 of a private temporary file).
TEST(Saving, NewOutputGetsTheModeOfTheUmask) {
  for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE("umask 0" + std::to_string(umask));
    WorkDir dir;
    dir.Put("ex1.bin", AsString(ExampleFile()));
    const Tree before = dir.Snapshot();
    RunOptions options;
    options.Umask = umask;
    ExpectRun(RunIn(dir, {"ex1.bin"}, options),
              {{Success("ex1.bin")}, 0, {{"ex1_dec.bin", kDecoded}}}, dir, before);
    EXPECT_EQ(dir.Mode("ex1_dec.bin"), 0666 & ~umask);
  }
}

// Under a file-size limit the write of a large output is refused (SIGXFSZ is
// ignored by the tool), whether it fails while the output is stored during
// decoding (several MiB) or when it is saved at the end. Whatever stood at the
// output path stays whole, and no temporary file is left behind.
TEST(Saving, FailedWriteUnderAFileSizeLimitDestroysNothing) {
  constexpr uint32_t kLongest = (1u << 18) + 1;
  constexpr uint32_t kSize = 1 + 12 * kLongest;
  StreamBuilder stream(1, 18);
  stream.Literal('z');
  for (int i = 0; i < 12; ++i) stream.Match(1, kLongest);
  const std::string big = AsString(VortanixFile(kSize, stream));
  struct Row {
    std::vector<std::string> Args;
    Tree Given;
  };
  const std::vector<Row> rows = {
      {{"big.bin", "out.bin"}, {{"big.bin", big}, {"out.bin", kPrecious}}},
      {{"big.bin", "big.bin"}, {{"big.bin", big}}},
      {{"big.bin"}, {{"big.bin", big}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Args.size() == 1 ? "derived output" : "to " + row.Args[1]);
    WorkDir dir;
    dir.Put(row.Given);
    const Tree before = dir.Snapshot();
    RunOptions options;
    options.FileSizeLimit = 65536;
    ExpectRun(RunIn(dir, row.Args, options), {{std::string(kWriteError)}, 1}, dir, before);
    // Without the limit the same run saves the whole output.
    const std::string output = row.Args.size() > 1 ? row.Args[1] : "big_dec.bin";
    ExpectRun(RunIn(dir, row.Args), {{Success("big.bin")}, 0, {{output, std::string(kSize, 'z')}}},
              dir, before);
  }
}

// The test process holds a lock on its own open file: another process to the
// tool. The input may be shared for reading; the output is held without
// sharing, so any lock on it refuses the save and leaves the file untouched.
TEST(Saving, HeldFilesAreRespected) {
  struct Row {
    std::string Name;
    std::string Held;
    int Lock;
    Expected Want;
  };
  const int would_block = EWOULDBLOCK;
  const std::vector<Row> rows = {
      {"InputHeldExclusively",
       "ex1.bin",
       LOCK_EX,
       {{OpenMessage("{cwd}/ex1.bin", would_block)}, 1}},
      {"InputHeldShared", "ex1.bin", LOCK_SH, {{Success("ex1.bin")}, 0, {{"out.bin", kDecoded}}}},
      {"OutputHeldExclusively",
       "out.bin",
       LOCK_EX,
       {{CreateMessage("{cwd}/out.bin", would_block)}, 1}},
      {"OutputHeldShared", "out.bin", LOCK_SH, {{CreateMessage("{cwd}/out.bin", would_block)}, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    WorkDir dir;
    dir.Put({{"ex1.bin", AsString(ExampleFile())}, {"out.bin", kPrecious}});
    const Tree before = dir.Snapshot();
    const int held = ::open(dir.Abs(row.Held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, row.Lock | LOCK_NB), 0);
    RunOptions options;
    options.Stdin = Input::kBytes;
    options.StdinBytes = "\n";
    ExpectRun(RunIn(dir, {"ex1.bin", "out.bin"}, options), row.Want, dir, before);
    ::close(held);
  }
}

// The helpers that craft inputs write the example stream bit for bit.
TEST(CraftedFiles, TokensGiveTheExampleFilesExactly) {
  const StreamBuilder example = StreamBuilder(4, 4).Literal('a').Literal('b').Match(2, 8);
  EXPECT_EQ(VortanixFile(10, example), ExampleFile());
  EXPECT_EQ(VortanixFile(5, StreamBuilder(4, 4).Literal('a').Match(1, 6)), OverrunExampleFile());
  EXPECT_EQ(AsString(example.Expected()), kDecoded);
  // A field straddling two words: its high bits end the first word, its low
  // bits start the second.
  StreamBuilder stream;
  stream.Field(0x7FFFFFF, 27).Field(0x2B, 6);
  EXPECT_EQ(AsString(stream.Bytes()), std::string("\xAF\xFF\xFF\xFF\x00\x00\x00\x01", 8));
  EXPECT_THROW(stream.Field(4, 2), std::invalid_argument);
  // Distance and length keep their biases of 1 and 2 in 32 bits: distance 0
  // is a field of all ones, length 0 all ones but the last bit. A field that
  // does not fit its width is refused.
  EXPECT_EQ(StreamBuilder(32, 32).Match(0, 0).Bytes(),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_THROW(StreamBuilder(4, 4).Match(17, 2), std::invalid_argument);
  EXPECT_THROW(StreamBuilder(4, 4).Literal('a').Match(2, 2).Expected(), std::logic_error);
}

}  // namespace
}  // namespace vortanix::cli

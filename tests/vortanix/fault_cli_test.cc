// vortanix when the system fails it: each row makes one call fail (or every
// use of it) through the fault-injection seam, and states the message, the
// status and the files left: the input kept unless it was really replaced by
// its whole output, the old output whole, no temporary.
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_runs.h"
#include "support/run_tool.h"
#include "support/tool_texts.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

// Path of the tool build that has the fault-injection seam, given at build time through
// VORTANIX_FAULTS_PATH.
constexpr const char* kFaults = VORTANIX_FAULTS_PATH;
// Content of the output that is there before each run; rows that leave files untouched must find
// it unchanged.
const std::string kOld = "an older output that a failed run must not touch\n";

// Over a mebibyte, so that the allocations the rows fail are large ones.
std::string Plain() {
  std::string text;
  for (int line = 0; text.size() < (size_t{3} << 19); ++line) {
    text += "entry " + std::to_string(line * 7919 % 100003) + " of a table\n";
  }
  return text;
}

const std::string& Packed() {
  // Made once, by running the plain tool with -c so the packed bytes arrive on standard output; it
  // is the input for decompress rows and the expected output for compress rows, so those rows need
  // the tool to give the same bytes on every run.
  static const std::string packed = [] {
    WorkDir dir;
    dir.Put("data", Plain());
    const RunResult result = Vortanix(dir, {"-c", "data"});
    EXPECT_TRUE(Ended(result, 0));
    return result.Stdout;
  }();
  return packed;
}

enum class Left {
  kUntouched,           // every file as it was
  kReplacedAndRemoved,  // the new output, the input gone
  kReplacedInputKept,   // the new output, the input still there
};

struct FaultCase {
  const char* Name;
  bool Decompress;
  std::vector<std::string> Args;
  // One or more comma-separated specs, as in "tmpfile:1+:EOPNOTSUPP,rename:1:EXDEV", each
  // beginning with the call it makes fail.
  std::string Fault;    // $ stands for the work directory's path
  std::string Message;  // a part of standard error; $ as above
  int Status;
  Left Files;
  bool Fresh = false;  // no old output: written without -f, so never replaced
};

// Lets gtest show a row by its name and fault in failure messages.
void PrintTo(const FaultCase& row, std::ostream* out) {
  *out << row.Name << " (" << row.Fault << ")";
}

// Each search resumes after the inserted text, so a '$' inside with is never expanded again; "$/o"
// with "/w" becomes "/w/o".
std::string Expand(std::string text, const std::string& with) {
  for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + with.size())) {
    text.replace(at, 1, with);
  }
  return text;
}

// Status 0 rows with no message expect the run to succeed despite the fault; status 2 rows expect
// the output written, the input kept and a warning.
std::vector<FaultCase> FaultCases() {
  // With -f and --rm a successful run replaces the old output and removes the input.
  const std::vector<std::string> pack = {"-f", "--rm", "data"};
  const std::vector<std::string> unpack = {"-d", "-f", "--rm", "data.vtx"};
  const std::string write = std::string(kWriteError);
  return {
      {"ReadFails", false, pack, "read:1:EIO:data",
       "data: " + std::string(kReadError) + " (" + SystemText(EIO) + ")", 1, Left::kUntouched},
      {"NoUnnamedFiles", false, pack, "tmpfile:1+:EOPNOTSUPP", "", 0, Left::kReplacedAndRemoved},
      {"TemporaryRenameFails", false, pack, "tmpfile:1+:EOPNOTSUPP,rename:1:EXDEV",
       CreateMessage("$/data.vtx", EXDEV), 1, Left::kUntouched},
      {"TemporaryCloseFails", false, pack, "tmpfile:1+:EOPNOTSUPP,close:1:EIO:.vortanix",
       write + " (" + SystemText(EIO) + ")", 1, Left::kUntouched},
      {"LinkFails", false, pack, "link:1:EXDEV", CreateMessage("$/data.vtx", EXDEV), 1,
       Left::kUntouched},
      {"WriteFails", false, pack, "write:1:ENOSPC:$/", write + " (" + SystemText(ENOSPC) + ")", 1,
       Left::kUntouched},
      {"NoMemory", false, pack, "alloc:1+:ENOMEM:1000000", "data: " + std::string(kOutOfMemory), 1,
       Left::kUntouched},
      {"NoThreads",
       false,
       {"-T", "4", "-f", "--rm", "data"},
       "thread:1+:EAGAIN",
       "",
       0,
       Left::kReplacedAndRemoved},
      {"RemoveFails", false, pack, "unlink:1:EBUSY:data",
       "data: warning: could not be removed: " + SystemText(EBUSY), 2, Left::kReplacedInputKept},
      {"OutputDirectoryRefused",
       false,
       {"--output-dir", "o", "-f", "data"},
       "mkdir:1:EACCES",
       CreateMessage("$/o", EACCES),
       1,
       Left::kUntouched},
      {"TreeDirectoryUnreadable",
       false,
       {"-r", "tree"},
       "opendir:1:EACCES:sub",
       OpenMessage("$/tree/sub", EACCES),
       1,
       Left::kUntouched},
      {"TreeListingFails",
       false,
       {"-r", "tree"},
       "readdir:1:EIO",
       OpenMessage("$/tree", EIO),
       1,
       Left::kUntouched},
      // An output that appears while the data is written is not replaced.
      {"OutputAppearsBeforeTheLink",
       false,
       {"--rm", "data"},
       "link:1:EEXIST",
       "data: data.vtx already exists; not overwritten",
       1,
       Left::kUntouched,
       true},
      {"OutputAppearsBeforeTheRename",
       false,
       {"--rm", "data"},
       "tmpfile:1+:EOPNOTSUPP,rename:1:EEXIST",
       "data: data.vtx already exists; not overwritten",
       1,
       Left::kUntouched,
       true},
      {"NamedTemporaryRefused",
       false,
       {"--rm", "data"},
       "tmpfile:1+:EOPNOTSUPP,create:1:ENOSPC",
       CreateMessage("$/data.vtx", ENOSPC),
       1,
       Left::kUntouched,
       true},
      {"NoReplaceRenameUnsupported",
       false,
       {"--rm", "data"},
       "tmpfile:1+:EOPNOTSUPP,rename:1:EINVAL",
       "",
       0,
       Left::kReplacedAndRemoved,
       true},
      {"UnpackReadFails", true, unpack, "read:1:EIO:data.vtx",
       "data.vtx: " + std::string(kReadError) + " (" + SystemText(EIO) + ")", 1, Left::kUntouched},
      {"UnpackNoUnnamedFiles", true, unpack, "tmpfile:1+:EOPNOTSUPP", "", 0,
       Left::kReplacedAndRemoved},
      {"UnpackLinkFails", true, unpack, "link:1:EXDEV", CreateMessage("$/data", EXDEV), 1,
       Left::kUntouched},
      {"UnpackRemoveFails", true, unpack, "unlink:1:EBUSY:data.vtx",
       "data.vtx: warning: could not be removed: " + SystemText(EBUSY), 2,
       Left::kReplacedInputKept},
  };
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, SaysWhyAndKeepsTheFiles) {
  const FaultCase& row = GetParam();
  WorkDir dir;
  const std::string source = row.Decompress ? "data.vtx" : "data";
  const std::string product = row.Decompress ? "data" : "data.vtx";
  const std::string source_bytes = row.Decompress ? Packed() : Plain();
  const std::string product_bytes = row.Decompress ? Plain() : Packed();
  // The tree under "tree" is there only for the -r rows.
  Tree before = {{source, source_bytes},
                 {product, kOld},
                 {"tree", DirEntry()},
                 {"tree/sub", DirEntry()},
                 {"tree/sub/f", "a little\n"}};
  // Fresh rows run without -f, so the old output is dropped; otherwise it alone would stop the run
  // before the fault.
  if (row.Fresh) before.erase(product);
  dir.Put(before);

  // Arms the fault, with '$' replaced by the work directory, and stays alive through the run so
  // Injected can be read afterwards.
  const FaultRun fault(Expand(row.Fault, dir.Path()));
  RunOptions options;
  options.Executable = kFaults;
  const RunResult result = [&] {
    RunOptions run = options;
    run.Args = row.Args;
    run.WorkDir = dir.Path();
    // A generous limit, since every row packs or unpacks about 1.5 MiB.
    run.Timeout = std::chrono::seconds(120);
    return RunTool(run);
  }();
  // Tells which fault actually fired; empty means none did.
  const std::string injected = fault.Injected();
  // With a shared runtime some calls bypass the seam, so the row is skipped rather than failed.
  if (injected.empty() && kSharedRuntime) GTEST_SKIP() << "the seam cannot see this call here";
  ASSERT_FALSE(injected.empty()) << "the fault never happened: " << Describe(result);

  EXPECT_TRUE(Ended(result, row.Status));
  // An empty expected message means standard error must be wholly empty.
  if (row.Message.empty()) {
    EXPECT_EQ(result.Stderr, "");
  } else {
    EXPECT_TRUE(Contains(result.Stderr, Expand(row.Message, dir.Path()))) << Describe(result);
  }
  // The product gets the whole new output unless files stay untouched, and the source goes only
  // when it was replaced and removed.
  Tree expected = before;
  if (row.Files != Left::kUntouched) expected[product] = product_bytes;
  if (row.Files == Left::kReplacedAndRemoved) expected.erase(source);
  EXPECT_TRUE(SameTree(expected, dir.Snapshot())) << injected;
}

// Each instantiated test is named after its row.
INSTANTIATE_TEST_SUITE_P(Table, FaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& row) { return std::string(row.param.Name); });

// Every way of reading an input: a read error fails it with the reason; an
// interrupted read is continued and changes nothing of the result.
struct ReadCase {
  const char* Name;
  std::vector<std::string> Args;  // the input is data.vtx
};

void PrintTo(const ReadCase& row, std::ostream* out) {
  *out << row.Name;
}

class ReadFaultTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFaultTest, FailsOnAnErrorAndGoesOnWhenInterrupted) {
  const ReadCase& row = GetParam();
  WorkDir dir;
  const Tree before = {{"data.vtx", Packed()}};
  dir.Put(before);
  RunOptions options;
  options.Executable = kFaults;
  options.Args = row.Args;
  options.WorkDir = dir.Path();
  options.Timeout = std::chrono::seconds(120);
  // The plain tool's run gives the output that the interrupted run must match exactly.
  const RunResult plain = Vortanix(dir, row.Args);
  ASSERT_TRUE(Ended(plain, 0));
  {
    // A failed first read of data.vtx must end the run with status 1 and the reason.
    const FaultRun fault("read:1:EIO:data.vtx");
    const RunResult result = RunTool(options);
    ASSERT_FALSE(fault.Injected().empty()) << Describe(result);
    EXPECT_TRUE(Ended(result, 1));
    EXPECT_TRUE(Contains(result.Stderr,
                         "data.vtx: " + std::string(kReadError) + " (" + SystemText(EIO) + ")"))
        << Describe(result);
  }
  {
    // An interrupted first read must be retried, leaving status, standard output and standard
    // error as in the plain run.
    const FaultRun fault("read:1:EINTR:data.vtx");
    const RunResult result = RunTool(options);
    ASSERT_FALSE(fault.Injected().empty()) << Describe(result);
    EXPECT_TRUE(Ended(result, 0));
    EXPECT_EQ(result.Stdout, plain.Stdout);
    EXPECT_EQ(result.Stderr, plain.Stderr);
  }
  // None of these modes writes a file; "-d -c" sends its output to standard output.
  EXPECT_TRUE(SameTree(before, dir.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadFaultTest,
                         ::testing::Values(ReadCase{"Test", {"-t", "data.vtx"}},
                                           ReadCase{"List", {"-l", "data.vtx"}},
                                           ReadCase{"ScanTest", {"--scan", "-t", "data.vtx"}},
                                           ReadCase{"ScanList", {"--scan", "-l", "data.vtx"}},
                                           ReadCase{"ToStandardOutput", {"-d", "-c", "data.vtx"}}),
                         [](const auto& row) { return std::string(row.param.Name); });

// Standard error when the system fails it: an interrupted write is continued
// and the message arrives whole; a failed one loses the message but never
// the status, which still tells the failure.
TEST(StandardErrorFaultTest, AFailedMessageKeepsTheStatus) {
  WorkDir dir;
  // Not a packed file, so -t fails with status 1 and a message.
  dir.Put("bad.vtx", "not a packed file, and far too short");
  const RunResult plain = Vortanix(dir, {"-t", "bad.vtx"});
  ASSERT_TRUE(Ended(plain, 1)) << Describe(plain);
  ASSERT_FALSE(plain.Stderr.empty());
  RunOptions options;
  options.Executable = kFaults;
  options.Args = {"-t", "bad.vtx"};
  options.WorkDir = dir.Path();
  // The first spec interrupts only the first write to the pipe; the second fails every such write.
  for (const char* fault : {"write:1:EINTR:pipe:", "write:1+:ENOSPC:pipe:"}) {
    const FaultRun run(fault);
    const RunResult result = RunTool(options);
    ASSERT_FALSE(run.Injected().empty()) << fault << ": " << Describe(result);
    EXPECT_TRUE(Ended(result, 1)) << fault << ": " << Describe(result);
    // An interrupted write still delivers the whole message; a failed one leaves standard error
    // empty.
    EXPECT_EQ(result.Stderr, Contains(fault, "EINTR") ? plain.Stderr : "") << fault;
  }
}

}  // namespace
}  // namespace vortanix::cli

// vortanix-dec when the system fails it: each row makes one call fail (or
// every use of it) through the fault-injection seam, and states what the run
// says, its status, and the files it leaves: no temporary, the input kept, and
// the old output whole unless the run succeeded. The real file systems that
// cause these faults (no unnamed files, an immutable file) are used where the
// kernel has them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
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

constexpr const char* kDecFaults = VORTANIX_DEC_FAULTS_PATH;
const std::string kOld = "an older output that a failed run must not touch\n";

// Large enough for the staged write behind the decoder and for the
// allocations that the fault rows make fail.
std::string Plain() {
  std::string text;
  for (int line = 0; text.size() < (size_t{3} << 20); ++line) {
    text += "line " + std::to_string(line * 7919 % 100003) + " of a table\n";
  }
  return text;
}

// in.vtx packed by the real vortanix, and the old output beside it.
struct Fixture {
  Fixture() {
    dir.Put("in", Plain());
    EXPECT_TRUE(Ended(Vortanix(dir, {"-k", "in"}), 0));
    std::filesystem::remove(dir.Abs("in"));
    packed = dir.Read("in.vtx");
    dir.Put("out", kOld);
  }
  WorkDir dir;
  std::string packed;
};

RunResult RunDec(const WorkDir& dir) {
  RunOptions options;
  options.Executable = kDecFaults;
  options.Args = {"in.vtx", "out"};
  options.WorkDir = dir.Path();
  options.Stdin = Input::kDevNull;
  options.Timeout = std::chrono::seconds(60);
  return RunTool(options);
}

enum class Left { kNewOutput, kOldOutput };

struct FaultCase {
  const char* Name;
  std::string Fault;    // $ stands for the work directory's path
  std::string Message;  // the last line; $ stands for the output's absolute path
  int Status;
  Left Output;
};

std::string Expand(std::string text, const std::string& with) {
  for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + with.size())) {
    text.replace(at, 1, with);
  }
  return text;
}

std::vector<FaultCase> FaultCases() {
  const std::string success = Success("in.vtx");
  const std::string write = std::string(kWriteError);
  // The seam's services: tmpfile is an open with O_TMPFILE, create one with
  // O_CREAT (the named temporary), "$/" any file of the work directory.
  return {
      // File systems without unnamed files: a named temporary, renamed.
      {"NoUnnamedFiles", "tmpfile:1+:EOPNOTSUPP", success, 0, Left::kNewOutput},
      {"NoUnnamedFilesAsOldKernels", "tmpfile:1+:EISDIR", success, 0, Left::kNewOutput},
      {"TemporaryNameTaken", "tmpfile:1+:EOPNOTSUPP,create:1:EEXIST", success, 0, Left::kNewOutput},
      {"TemporaryRenameFails", "tmpfile:1+:EOPNOTSUPP,rename:1:EXDEV", CreateMessage("$", EXDEV), 1,
       Left::kOldOutput},
      {"TemporaryWriteInterrupted", "tmpfile:1+:EOPNOTSUPP,write:1:EINTR:$/", success, 0,
       Left::kNewOutput},
      {"TemporaryWriteFails", "tmpfile:1+:EOPNOTSUPP,write:1:ENOSPC:$/", write, 1,
       Left::kOldOutput},
      {"TemporaryCloseReportsDeferredError", "tmpfile:1+:EOPNOTSUPP,close:1:EIO:.vortanix", write,
       1, Left::kOldOutput},
      // The unnamed file's link into place.
      {"LinkFails", "link:1:EXDEV", CreateMessage("$", EXDEV), 1, Left::kOldOutput},
      {"LinkFailsEveryTime", "link:1+:EIO", CreateMessage("$", EIO), 1, Left::kOldOutput},
      {"UnnamedRenameFails", "rename:1:EXDEV", CreateMessage("$", EXDEV), 1, Left::kOldOutput},
      // A directory that takes no new file: the old one rewritten in place.
      {"RewriteInPlace", "tmpfile:1+:EACCES", success, 0, Left::kNewOutput},
      {"RewriteInPlaceAfterNamedRefused", "tmpfile:1+:EOPNOTSUPP,create:1+:EPERM", success, 0,
       Left::kNewOutput},
      {"RewriteTruncateFails", "tmpfile:1+:EACCES,ftruncate:1:EIO", write, 1, Left::kOldOutput},
      // The input.
      {"InputReadInterrupted", "read:1:EINTR:in.vtx", success, 0, Left::kNewOutput},
      {"InputStatFails", "stat:1+:EIO:in.vtx", OpenMessage("$in.vtx", EIO), 1, Left::kOldOutput},
      {"InputReadFails", "read:1:EIO:in.vtx", std::string(kReadError), 1, Left::kOldOutput},
      {"InputLockedByAWriter", "flock:1:EWOULDBLOCK:in.vtx", OpenMessage("$in.vtx", EAGAIN), 1,
       Left::kOldOutput},
      {"NoLocksOnThisFileSystem", "flock:1+:ENOLCK", success, 0, Left::kNewOutput},
      {"InputOpenDenied", "open:1:EACCES:in.vtx", OpenMessage("$in.vtx", EACCES), 1,
       Left::kOldOutput},
      // Resources.
      {"NoThreads", "thread:1+:EAGAIN", success, 0, Left::kNewOutput},
      {"NoMemory", "alloc:1+:ENOMEM:1000000", std::string(kOutOfMemory), 1, Left::kOldOutput},
  };
}

void PrintTo(const FaultCase& row, std::ostream* out) {
  *out << row.Name << " (" << row.Fault << ")";
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, SaysWhyAndKeepsTheFiles) {
  const FaultCase& row = GetParam();
  Fixture fixture;
  const WorkDir& dir = fixture.dir;
  const FaultRun fault(Expand(row.Fault, dir.Path()));
  const RunResult result = RunDec(dir);
  const std::string injected = fault.Injected();
  if (injected.empty() && kSharedRuntime) GTEST_SKIP() << "the seam cannot see this call here";
  ASSERT_FALSE(injected.empty()) << "the fault never happened: " << Describe(result);

  EXPECT_TRUE(Ended(result, row.Status));
  const std::vector<std::string> lines = LinesOf(result.Stdout);
  ASSERT_FALSE(lines.empty()) << Describe(result);
  const std::string path_prefix =
      row.Message.find("$in.vtx") != std::string::npos ? dir.Path() + "/" : dir.Abs("out");
  EXPECT_EQ(lines.back(), Expand(row.Message, path_prefix) + "\r") << Describe(result);

  Tree expected = {{"in.vtx", fixture.packed},
                   {"out", row.Output == Left::kOldOutput ? kOld : Plain()}};
  EXPECT_TRUE(SameTree(expected, dir.Snapshot())) << injected;
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& row) { return std::string(row.param.Name); });

// A mistyped fault must not pass as a run without faults.
TEST(FaultTest, MalformedFaultStopsTheRun) {
  Fixture fixture;
  for (const char* fault : {"read:0:EIO", "reed:1:EIO", "read:1:EWHAT", "read:1", "read:x:EIO"}) {
    const FaultRun run(fault);
    const RunResult result = RunDec(fixture.dir);
    EXPECT_TRUE(Ended(result, 125)) << fault;
    EXPECT_TRUE(Contains(result.Stderr, "VORTANIX_FAULT: malformed")) << fault;
    EXPECT_EQ(fixture.dir.Read("out"), kOld) << fault;
  }
}

// The console when the system fails it: the first write to standard output
// (a pipe: the banner's line) or the read of Enter fails once. The failure is reported in the
// tool's words on the next line, the run fails, and nothing is written; an
// interrupted write or read is continued and changes nothing.
struct ConsoleCase {
  const char* Name;
  std::string Fault;
  bool Decode;         // in.vtx to out; else no arguments: the usage line
  std::string Screen;  // standard output, whole
  int Status;
};

void PrintTo(const ConsoleCase& row, std::ostream* out) {
  *out << row.Name << " (" << row.Fault << ")";
}

std::vector<ConsoleCase> ConsoleCases() {
  const std::string usage = UsageFor("vortanix-dec-faults");
  return {
      {"WriteInterrupted", "write:1:EINTR:pipe:", true, Screen({Success("in.vtx")}), 0},
      {"WriteNotFound", "write:1:ENOENT:pipe:", true, "ファイルが見つかりません\r\n", 1},
      {"WriteBadName", "write:1:ENOTDIR:pipe:", true, "ファイル名の指定が間違っています\r\n", 1},
      {"WriteTooManyFiles", "write:1:EMFILE:pipe:", true, "開かれたファイルが多すぎます。\r\n", 1},
      {"WriteTooManyFilesSystemWide", "write:1:23:pipe:", true,
       "開かれたファイルが多すぎます。\r\n", 1},
      {"WriteDenied", "write:1:EACCES:pipe:", true, "ファイルへのアクセスが拒否されました\r\n", 1},
      {"WriteNotPermitted", "write:1:EPERM:pipe:", true, "ファイルへのアクセスが拒否されました\r\n",
       1},
      {"WriteDiskFull", "write:1:ENOSPC:pipe:", true, std::string(kDiskFull) + "\r\n", 1},
      // An errno that equals an I/O code of another meaning shows as a number.
      {"WriteUnlisted", "write:1:EIO:pipe:", true, InOutError(EIO) + "\r\n", 1},
      {"EnterInterrupted", "read:1:EINTR:pipe:", false, Screen({usage}), 0},
      {"EnterUnreadable", "read:1:EIO:pipe:", false, Screen({usage, InOutError(EIO)}), 1},
  };
}

class ConsoleFaultTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleFaultTest, SaysWhatFailedAndWritesNothing) {
  const ConsoleCase& row = GetParam();
  Fixture fixture;
  const FaultRun fault(row.Fault);
  RunOptions options;
  options.Executable = kDecFaults;
  if (row.Decode) options.Args = {"in.vtx", "out"};
  options.WorkDir = fixture.dir.Path();
  options.Stdin = Input::kBytes;
  options.StdinBytes = "\n\n";
  options.Timeout = std::chrono::seconds(60);
  const RunResult result = RunTool(options);
  ASSERT_FALSE(fault.Injected().empty()) << "the fault never happened: " << Describe(result);
  EXPECT_TRUE(Ended(result, row.Status)) << Describe(result);
  EXPECT_EQ(result.Stdout, row.Screen) << Describe(result);
  const bool decoded = row.Decode && row.Status == 0;
  EXPECT_TRUE(SameTree({{"in.vtx", fixture.packed}, {"out", decoded ? Plain() : kOld}},
                       fixture.dir.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleFaultTest, ::testing::ValuesIn(ConsoleCases()),
                         [](const auto& row) { return std::string(row.param.Name); });

// A temporary name already taken is retried; the output then replaced must
// not be reported as a failure (the first attempt's EEXIST once was, after
// the second succeeded).
TEST(FaultTest, TemporaryNameTakenIsRetriedWithoutAStaleError) {
  Fixture fixture;
  const FaultRun fault("link:1:EEXIST");
  const RunResult result = RunDec(fixture.dir);
  ASSERT_FALSE(fault.Injected().empty());
  EXPECT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.Stdout, Success("in.vtx"))) << Describe(result);
  EXPECT_TRUE(SameTree({{"in.vtx", fixture.packed}, {"out", Plain()}}, fixture.dir.Snapshot()));
}

// The last resort rewrites the old file in place; a write that fails there
// must still not lose the old content: the bytes it overwrote are put back.
TEST(FaultTest, RewriteInPlaceWriteFailureKeepsTheOldOutput) {
  Fixture fixture;
  const FaultRun fault(Expand("tmpfile:1+:EACCES,write:1:ENOSPC:$/", fixture.dir.Path()));
  const RunResult result = RunDec(fixture.dir);
  EXPECT_TRUE(Ended(result, 1));
  EXPECT_EQ(fixture.dir.Read("out"), kOld);
}

// An immutable output: neither replaced nor rewritten, and said so.
TEST(RealFileSystemTest, ImmutableOutputIsKept) {
  Fixture fixture;
  const std::string out = fixture.dir.Abs("out");
  if (std::system(("chattr +i '" + out + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is refused here (not root, or the file system has no such flag)";
  }
  RunOptions options;
  options.Args = {"in.vtx", "out"};
  options.WorkDir = fixture.dir.Path();
  const RunResult result = RunTool(options);
  (void)std::system(("chattr -i '" + out + "'").c_str());
  EXPECT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.Stdout, CreateMessage(out, EPERM))) << Describe(result);
  EXPECT_TRUE(SameTree({{"in.vtx", fixture.packed}, {"out", kOld}}, fixture.dir.Snapshot()));
}

// A vfat file system has no unnamed files: the named temporary through the
// real kernel, where it offers vfat and loop devices.
TEST(RealFileSystemTest, VfatHasNoUnnamedFiles) {
  std::string filesystems;
  {
    std::ifstream in("/proc/filesystems");
    std::ostringstream text;
    text << in.rdbuf();
    filesystems = text.str();
  }
  if (!Contains(filesystems, "vfat")) GTEST_SKIP() << "this kernel has no vfat file system";
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
  if (std::system("command -v mkfs.vfat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mkfs.vfat is missing (dosfstools)";
  }
  WorkDir dir;
  const std::string image = dir.Abs("fat.img");
  const std::string mount = dir.Abs("fat");
  std::filesystem::create_directory(mount);
  if (std::system(("truncate -s 16M '" + image + "' && mkfs.vfat -q '" + image +
                   "' >/dev/null && mount -o loop '" + image + "' '" + mount + "' 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "no loop device could be mounted here";
  }
  Fixture fixture;
  std::filesystem::copy_file(fixture.dir.Abs("in.vtx"), mount + "/in.vtx");
  {
    std::ofstream old(mount + "/out");
    old << kOld;
  }
  RunOptions options;
  options.Args = {"in.vtx", "out"};
  options.WorkDir = mount;
  const RunResult result = RunTool(options);
  const std::string written = fixture.dir.Read("in.vtx").empty() ? "" : [&] {
    std::ifstream in(mount + "/out");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(mount)) {
    left.push_back(entry.path().filename().string());
  }
  (void)std::system(("umount '" + mount + "'").c_str());
  EXPECT_TRUE(Ended(result, 0)) << Describe(result);
  EXPECT_EQ(written, Plain());
  EXPECT_EQ(left.size(), 2u) << "a temporary was left behind";
}

}  // namespace
}  // namespace vortanix::cli

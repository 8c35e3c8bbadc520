// `vortanix` where data is at stake and the file system does not hold
// still: outputs replaced by many threads at once, inputs that change or are
// replaced while they are worked on, trees changed under a running -r, and
// symbolic links below --output-dir. Nothing may be lost, and nothing outside
// the trees and the output directory given may be opened, written or
// removed. The races are made to happen at a chosen moment: a FIFO given as
// the first input holds the run until the test writes to it, and a long
// compression leaves time to change its input once it has been read.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

namespace fs = std::filesystem;

std::string Text(size_t size, int seed = 0) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string((i + seed) % 97) + " of a text that repeats itself\n";
  }
  text.resize(size);
  return text;
}

// ---------------------------------------------------------------------------
// Outputs replaced by eight threads at once: every save goes through a
// temporary name of its own, and none fails for another's.

TEST(ReplacedOutputsTest, ManyThreadsReplaceEveryOutputWithoutAFalseFailure) {
  WorkDir dir;
  dir.Put("one", Text(300));
  ASSERT_TRUE(Ended(Vortanix(dir, {"one"}), 0));
  const std::string packed = dir.Read("one.vtx");
  constexpr int kFiles = 1500;
  std::vector<std::string> args = {"-T", "8", "-d", "-f", "--rm"};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "t/f" + std::to_string(i);
    dir.Put(name + ".vtx", packed);
    dir.Put(name, "an older output");
    args.push_back(name + ".vtx");
  }
  const RunResult result = Vortanix(dir, args);
  ASSERT_TRUE(Ended(result, 0)) << result.Stderr.substr(0, 2000);
  EXPECT_EQ(result.Stderr, "");
  Tree expected;
  expected["t"] = DirEntry();
  expected["one"] = Text(300);
  expected["one.vtx"] = packed;
  for (int i = 0; i < kFiles; ++i) expected["t/f" + std::to_string(i)] = Text(300);
  EXPECT_TRUE(SameTree(expected, dir.Snapshot())) << "no input kept, no temporary left";
}

// ---------------------------------------------------------------------------
// A big tree under a small descriptor limit: only the roots stay open, and a
// directory and a file for each file under way.

TEST(BigTreeTest, StaysWithinASmallDescriptorLimit) {
  WorkDir dir;
  Tree files;
  for (int d = 0; d < 120; ++d) {
    for (int f = 0; f < 5; ++f) {
      files["tree/d" + std::to_string(d) + "/deep/f" + std::to_string(f)] = Text(40, d + f);
    }
  }
  dir.Put(files);
  RunOptions options;
  options.Executable = "/bin/sh";
  options.Args = {"-c", "ulimit -n 64 && exec \"$0\" -r -T 8 --rm tree --output-dir packed",
                  kVortanix};
  options.WorkDir = dir.Path();
  options.Timeout = std::chrono::seconds(120);
  const RunResult result = RunTool(options);
  ASSERT_TRUE(Ended(result, 0)) << result.Stderr.substr(0, 2000);
  const Tree after = dir.Snapshot();
  for (const auto& [name, bytes] : files) EXPECT_EQ(after.count(name), 0u) << name << " kept";
  const RunResult back = Vortanix(dir, {"-d", "-r", "packed", "--output-dir", "back"});
  ASSERT_TRUE(Ended(back, 0));
  for (const auto& [name, bytes] : files) EXPECT_EQ(dir.Read("back/packed/" + name), bytes) << name;
}

// ---------------------------------------------------------------------------
// Helpers that hold a run at a chosen moment.

// A FIFO given as the first input of `-T 1 -f`: the run waits on it, after
// trees were listed and before any other input is touched, until Release.
class Gate {
 public:
  Gate(const WorkDir& dir, std::string_view name) : path_(dir.Abs(name)) {
    if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  }
  ~Gate() { Release(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  // Returns once the tool has opened the FIFO, that is, once it waits on it.
  void AwaitTool() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open FIFO");
  }
  void Release() {
    if (fd_ < 0) return;
    (void)!::write(fd_, "gate", 4);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The read position of the descriptor through which process `pid` holds
// `path`, or -1 when it holds none.
long long ReadPosition(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* const listing = ::opendir(fds.c_str());
  if (listing == nullptr) return -1;
  long long position = -1;
  while (const dirent* entry = ::readdir(listing)) {
    char target[4096];
    const std::string link = fds + "/" + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0 || std::string(target, static_cast<size_t>(length)) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
    std::string key;
    if (info >> key >> position && key == "pos:") break;
    position = -1;
  }
  ::closedir(listing);
  return position;
}

// Waits until the tool has read `path` (of `size` bytes) to its end: its
// read position got there, or it closed the file. False after a minute.
bool AwaitReadToTheEnd(ToolProcess& tool, const std::string& path, long long size) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, path.c_str(), IN_CLOSE_NOWRITE) < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool done = false;
  while (!done && tool.Running() && std::chrono::steady_clock::now() < deadline) {
    pollfd ready = {watch, POLLIN, 0};
    if (::poll(&ready, 1, 1) > 0) done = true;
    if (ReadPosition(tool.Pid(), path) >= size) done = true;
  }
  ::close(watch);
  return done;
}

// ---------------------------------------------------------------------------
// An input changed or replaced once it has been read, while its compression
// runs (seconds): what was changed fails, nothing is written, nothing is
// removed; a name that now names another file is not removed.

struct ChangeRow {
  std::string Name;
  std::function<void(WorkDir&)> Change;
  int Status;
  std::string Says;
  bool Written;  // the output of what was read is written
};

void PrintTo(const ChangeRow& row, std::ostream* out) {
  *out << row.Name;
}

class ChangedInputTest : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(ChangedInputTest, NothingOfAChangedInputIsLost) {
  const ChangeRow& row = GetParam();
  WorkDir dir;
  const std::string original = Text(2 << 20);
  dir.Put("big", original);
  RunOptions options;
  options.Executable = kVortanix;
  options.Args = {"-T", "1", "--rm", "big"};
  options.WorkDir = dir.Path();
  options.Timeout = std::chrono::seconds(180);
  ToolProcess tool(options);
  ASSERT_TRUE(AwaitReadToTheEnd(tool, dir.Abs("big"), static_cast<long long>(original.size())));
  row.Change(dir);
  const std::string changed = dir.Read("big");
  const RunResult result = tool.Finish();
  ASSERT_TRUE(Ended(result, row.Status));
  EXPECT_EQ(result.Stderr, "vortanix: big: " + row.Says + "\n");
  EXPECT_TRUE(dir.Read("big") == changed) << "the file as changed is kept";
  if (!row.Written) {
    EXPECT_EQ(dir.Snapshot().count("big.vtx"), 0u);
    return;
  }
  dir.Put("copy.vtx", dir.Read("big.vtx"));
  const RunResult back = Vortanix(dir, {"-dc", "copy.vtx"});
  ASSERT_TRUE(Ended(back, 0));
  EXPECT_TRUE(back.Stdout == original) << "the output holds what was read";
}

void AppendTo(const WorkDir& dir, std::string_view name, std::string_view bytes) {
  const int fd = ::open(dir.Abs(name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedInputTest,
    ::testing::Values(
        ChangeRow{"Appended",
                  [](WorkDir& dir) { AppendTo(dir, "big", "data appended meanwhile\n"); }, 1,
                  "changed while it was read", false},
        ChangeRow{"RewrittenInPlace",
                  [](WorkDir& dir) {
                    const int fd = ::open(dir.Abs("big").c_str(), O_WRONLY | O_CLOEXEC);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::pwrite(fd, "NEW", 3, 1000), 3);
                    ::close(fd);
                  },
                  1, "changed while it was read", false},
        ChangeRow{"NameReplaced",
                  [](WorkDir& dir) {
                    dir.Put("other", "another file, saved over the name");
                    fs::rename(dir.Abs("other"), dir.Abs("big"));
                  },
                  2, "warning: not removed, since its name no longer names the file that was read",
                  true}),
    [](const ::testing::TestParamInfo<ChangeRow>& row) { return row.param.Name; });

// ---------------------------------------------------------------------------
// Symbolic links below --output-dir are never followed: the input whose
// output would go through one fails, and nothing outside is written.

constexpr std::string_view kNotFollowed = "a symbolic link, not followed here";

struct OutputLinkRow {
  std::string Name;
  Tree Files;
  std::vector<std::string> Args;
  std::string Refused;  // the input that fails
};

void PrintTo(const OutputLinkRow& row, std::ostream* out) {
  *out << row.Name;
}

class OutputLinkTest : public ::testing::TestWithParam<OutputLinkRow> {};

TEST_P(OutputLinkTest, IsNotFollowed) {
  const OutputLinkRow& row = GetParam();
  WorkDir dir;
  dir.Put(row.Files);
  dir.Put("outside", DirEntry());
  const RunResult result = Vortanix(dir, row.Args);
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.Stderr, "vortanix: " + row.Refused + ": ")) << result.Stderr;
  EXPECT_TRUE(Contains(result.Stderr, kNotFollowed)) << result.Stderr;
  const Tree after = dir.Snapshot();
  for (const auto& [name, entry] : after) {
    EXPECT_FALSE(name.starts_with("outside/")) << name << " was written outside";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputLinkTest,
    ::testing::Values(OutputLinkRow{"AtTheTreesPlace",
                                    {{"tree/a.txt", "a"}, {"packed/tree", LinkEntry("../outside")}},
                                    {"-r", "tree", "--output-dir", "packed"},
                                    "tree/a.txt"},
                      OutputLinkRow{"Deeper",
                                    {{"tree/sub/b.txt", "b"},
                                     {"packed/tree", DirEntry()},
                                     {"packed/tree/sub", LinkEntry("../../outside")}},
                                    {"-r", "tree", "--output-dir", "packed"},
                                    "tree/sub/b.txt"},
                      OutputLinkRow{"OneFileNamedDeep",
                                    {{"in/deep/a.txt", "a"},
                                     {"back/in", DirEntry()},
                                     {"back/in/deep", LinkEntry("../../outside")}},
                                    {"-f", "in/deep/a.txt", "--output-dir", "back"},
                                    "in/deep/a.txt"}),
    [](const ::testing::TestParamInfo<OutputLinkRow>& row) { return row.param.Name; });

// ---------------------------------------------------------------------------
// A tree changed after -r listed it: a directory or a file replaced by a
// symbolic link to the outside is not followed, and what lies outside is
// neither read, written nor removed.

struct SwapRow {
  std::string Name;
  Tree Files;                     // beside outside/f ("precious") and the gate
  std::vector<std::string> Args;  // before "gate" and "tree"
  std::string Swapped;            // replaced by a link to ../outside (or ../outside/f)
  std::string Target;
  std::string Refused;  // the input that fails
};

void PrintTo(const SwapRow& row, std::ostream* out) {
  *out << row.Name;
}

class SwappedTreeTest : public ::testing::TestWithParam<SwapRow> {};

TEST_P(SwappedTreeTest, NothingOutsideIsTouched) {
  const SwapRow& row = GetParam();
  WorkDir dir;
  dir.Put(row.Files);
  dir.Put("outside/f", "precious");
  dir.Put("outside/f.vtx", "precious too");
  Gate gate(dir, "gate");
  RunOptions options;
  options.Executable = kVortanix;
  options.Args = row.Args;
  options.Args.insert(options.Args.end(), {"-r", "-T", "1", "-f", "gate", "tree"});
  options.WorkDir = dir.Path();
  options.Timeout = std::chrono::seconds(60);
  ToolProcess tool(options);
  gate.AwaitTool();
  fs::rename(dir.Abs(row.Swapped), dir.Abs("moved-away"));
  fs::create_symlink(row.Target, dir.Abs(row.Swapped));
  gate.Release();
  const RunResult result = tool.Finish();
  EXPECT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.Stderr, "vortanix: " + row.Refused + ": ")) << result.Stderr;
  EXPECT_TRUE(Contains(result.Stderr, kNotFollowed)) << result.Stderr;
  const Tree after = dir.Snapshot();
  Tree outside;
  for (const auto& [name, entry] : after) {
    if (name.starts_with("outside")) outside[name] = entry;
  }
  EXPECT_TRUE(SameTree(
      {{"outside", DirEntry()}, {"outside/f", "precious"}, {"outside/f.vtx", "precious too"}},
      outside));
}

INSTANTIATE_TEST_SUITE_P(Table, SwappedTreeTest,
                         ::testing::Values(SwapRow{"DirectoryWhileCompressing",
                                                   {{"tree/a/f", Text(100)}},
                                                   {"--rm"},
                                                   "tree/a",
                                                   "../outside",
                                                   "tree/a/f"},
                                           SwapRow{"DirectoryWhileDecoding",
                                                   {{"tree/a/f.vtx", "listed, never read"}},
                                                   {"-d", "--rm"},
                                                   "tree/a",
                                                   "../outside",
                                                   "tree/a/f.vtx"},
                                           SwapRow{"DirectoryWhileScanning",
                                                   {{"tree/a/f", "no stream here"}},
                                                   {"-d", "--scan"},
                                                   "tree/a",
                                                   "../outside",
                                                   "tree/a/f"},
                                           SwapRow{"FileWhileCompressing",
                                                   {{"tree/f", Text(100)}},
                                                   {"--rm"},
                                                   "tree/f",
                                                   "../outside/f",
                                                   "tree/f"}),
                         [](const ::testing::TestParamInfo<SwapRow>& row) {
                           return row.param.Name;
                         });

}  // namespace
}  // namespace vortanix::cli

// `vortanix` in ordinary shell use, where inputs, outputs and interruptions
// go wrong: pipes and FIFOs, devices and /proc, endless input, interrupts at
// many points, metadata, symbolic and hard links, closed pipes, and the one
// stream a Vortanix file holds. Each row is a command a user types.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/edge_files.h"
#include "support/interrupted_run.h"
#include "support/run_tool.h"
#include "support/scenario.h"
#include "support/tool_texts.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORTANIX_IO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTANIX_IO_ASAN 1
#endif
#endif

namespace vortanix::cli {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr std::string_view kPassedOver =
    "warning: not a regular file; passed over (read it with -c or -f)";
#ifdef VORTANIX_IO_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i % 97) + " of a text that repeats itself\n";
  }
  text.resize(size);
  return text;
}

// A FIFO in the work directory and a writer that fills it: `bytes`, then,
// when `endless`, 0xFF bytes until the reader goes.
class FifoWriter {
 public:
  FifoWriter(const WorkDir& dir, std::string_view name, std::string bytes, bool endless = false)
      : path_(dir.Abs(name)) {
    if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
    thread_ = std::thread([this, bytes = std::move(bytes), endless] {
      ::signal(SIGPIPE, SIG_IGN);
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      bool open = WriteAll(fd, bytes);
      const std::string filler(65536, '\xFF');
      while (open && endless) open = WriteAll(fd, filler);
      ::close(fd);
    });
  }
  ~FifoWriter() {
    // A reader that never came: open the FIFO for reading once, so that the
    // writer's open returns, and drain it.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    thread_.join();
    ::unlink(path_.c_str());
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  static bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
  }

  std::string path_;
  std::thread thread_;
};

std::string ReadPath(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What `packed` decodes to, through vortanix -dc (status 2 for the overrun
// of empty input).
std::string Unpacked(WorkDir& dir, const std::string& packed, int status = 0) {
  dir.Put("unpack-me.vtx", packed);
  const RunResult result = Vortanix(dir, {"-dc", "unpack-me.vtx"});
  fs::remove(dir.Abs("unpack-me.vtx"));
  EXPECT_TRUE(Ended(result, status));
  return result.Stdout;
}

// ---------------------------------------------------------------------------
// Inputs that are not regular files: read to their end when asked for, and
// otherwise passed over, decided before they are opened.

enum class Source { kStdinPipe, kFifo, kProcFile };

struct SpecialInputCase {
  std::string Name;
  Source From;
  std::vector<std::string> Args;
  std::string Written;  // the output file; "" for standard output
};

void PrintTo(const SpecialInputCase& row, std::ostream* os) {
  *os << row.Name;
}

class SpecialInputTest : public ::testing::TestWithParam<SpecialInputCase> {};

TEST_P(SpecialInputTest, IsReadToItsEnd) {
  const SpecialInputCase& row = GetParam();
  WorkDir dir;
  std::string data = Text(300000);
  if (row.From == Source::kProcFile) data = ReadPath("/proc/version");
  std::optional<FifoWriter> fifo;
  if (row.From == Source::kFifo) fifo.emplace(dir, "ff", data);
  RunOptions options;
  if (row.From == Source::kStdinPipe) {
    options.Stdin = Input::kBytes;
    options.StdinBytes = data;
  }
  const RunResult packed = Vortanix(dir, row.Args, options);
  ASSERT_TRUE(Ended(packed, 0));
  EXPECT_EQ(packed.Stderr, "");
  const std::string file = row.Written.empty() ? packed.Stdout : dir.Read(row.Written);
  EXPECT_TRUE(Unpacked(dir, file) == data) << "other bytes came back";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialInputTest,
    ::testing::Values(
        // cat notes.txt | vortanix -c /dev/stdin; vortanix -c <(cmd) is the same
        SpecialInputCase{"PipeAsDevStdin", Source::kStdinPipe, {"-c", "/dev/stdin"}, ""},
        SpecialInputCase{"FifoToStdout", Source::kFifo, {"-c", "ff"}, ""},
        SpecialInputCase{"FifoForced", Source::kFifo, {"-f", "ff"}, "ff.vtx"},
        SpecialInputCase{"ProcFile", Source::kProcFile, {"-c", "/proc/version"}, ""}),
    RowName<SpecialInputCase>);

TEST(SpecialInputTest, DecodedFromAFifo) {
  WorkDir dir;
  const std::string data = Text(200000);
  dir.Put("data", data);
  ASSERT_TRUE(Ended(Vortanix(dir, {"data"}), 0));
  const std::string packed = dir.Read("data.vtx");
  const FifoWriter fifo(dir, "ff", packed);
  const RunResult decoded = Vortanix(dir, {"-dc", "ff"});
  ASSERT_TRUE(Ended(decoded, 0));
  EXPECT_TRUE(decoded.Stdout == data);
}

// Nobody writes to the FIFO: the tool must not block on opening it, and
// /dev/null must not give /dev/null.vtx (this suite runs as root on CI).
TEST(SpecialInputTest, PassedOverWithoutStdoutOrForce) {
  WorkDir dir;
  ASSERT_EQ(::mkfifo(dir.Abs("ff").c_str(), 0644), 0);
  const Tree before = dir.Snapshot();
  const std::vector<std::vector<std::string>> rows = {
      {"ff"},        {"-d", "ff"},        {"-t", "ff"},      {"-l", "ff"},
      {"/dev/null"}, {"-d", "/dev/null"}, {"/proc/version"}, {"--rm", "/dev/null"},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(args.front() + " " + args.back());
    RunOptions options;
    options.Timeout = std::chrono::seconds(20);
    const RunResult result = Vortanix(dir, args, options);
    EXPECT_TRUE(Ended(result, 2));
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, "vortanix: " + args.back() + ": " + std::string(kPassedOver) + "\n");
    EXPECT_TRUE(SameTree(before, dir.Snapshot()));
    for (const char* debris : {"/dev/null.vtx", "/dev/null.out", "/proc/version.vtx"}) {
      EXPECT_FALSE(fs::exists(debris)) << debris;
      if (fs::exists(debris)) fs::remove(debris);
    }
  }
  ASSERT_TRUE(fs::exists("/dev/null"));
  // A device read when asked for: empty input.
  const RunResult packed = Vortanix(dir, {"-c", "/dev/null"});
  ASSERT_TRUE(Ended(packed, 2));
  EXPECT_TRUE(Contains(packed.Stderr, "warning: empty input")) << packed.Stderr;
  EXPECT_EQ(Unpacked(dir, packed.Stdout, 2), "");
}

// ---------------------------------------------------------------------------
// Endless input stops as soon as it is known to be too large.

TEST(EndlessInputTest, StopsAtOnceWithLittleMemory) {
  WorkDir dir;
  struct Row {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::vector<Row> rows = {
      {{}, "the data is more than 16,777,215 bytes; a Vortanix file holds at most 16,777,215"},
      {{"-d"}, std::string(kRejection)},
      {{"-t"}, std::string(kRejection)},
      {{"-l"}, std::string(kRejection)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Args.empty() ? "compress" : row.Args[0]);
    const StdinFile zero("/dev/zero");
    RunOptions options = zero.Options();
    options.Stdout = Output::kCapture;
    const RunResult result = Vortanix(dir, row.Args, options);
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, "vortanix: (stdin): " + row.Message + "\n");
    // 16 MiB held at most; before, 2 GiB were read into memory first. The
    // sanitizers' shadow and quarantine say nothing of the tool's own needs.
    if (!kSanitized) {
      EXPECT_LT(result.MaxResidentKiB, 48 * 1024);
    }
  }
}

// The decoder reaches no further than 8,355,872 bytes into a file (header
// behind a prefix), so a stream that goes on for ever decodes as the whole
// file does in vortanix-dec. A file whose last fetched word is the last word
// of that reach shows a cut made too early: it would then end in the read
// error.
TEST(EndlessInputTest, DecodesAsTheWholeFileWithoutReadingPastTheReach) {
  for (const bool prefixed : {false, true}) {
    SCOPED_TRACE(prefixed ? "behind a prefix" : "header at 0");
    WorkDir dir;
    const std::string file =
        (prefixed ? std::string(32, 'p') : std::string()) + edge::BudgetExceededFile();
    // Beyond the reach, HeaderBase + 255 blocks of 32 KiB, from the start.
    ASSERT_GT(file.size(), (prefixed ? 32u : 0u) + 255u * 32768u);
    dir.Put("whole.vtx", file + std::string(kMiB, '\xFF'));
    ASSERT_TRUE(VortanixDec(dir, {"whole.vtx", "reference"}).Exited);
    const std::string reference = dir.Read("reference");
    ASSERT_EQ(reference, edge::BudgetExceededContent());

    {
      const FifoWriter endless(dir, "ff", file, true);
      const RunResult decoded = Vortanix(dir, {"-dc", "ff"});
      ASSERT_TRUE(Ended(decoded, 2));
      EXPECT_TRUE(decoded.Stdout == reference) << "other bytes than vortanix-dec's";
      EXPECT_TRUE(Contains(decoded.Stderr, "warning: exhausted block budget")) << decoded.Stderr;
      if (!kSanitized) {
        EXPECT_LT(decoded.MaxResidentKiB, 64 * 1024);
      }
    }
    {
      const FifoWriter endless(dir, "ff", file, true);
      const RunResult listed = Vortanix(dir, {"-lf", "ff"});
      ASSERT_TRUE(Ended(listed, 2));
      EXPECT_TRUE(Contains(listed.Stderr, "goes on beyond the 8,355,872 bytes")) << listed.Stderr;
    }
    const RunResult from_file = Vortanix(dir, {"-d", "-o", "out", "whole.vtx"});
    ASSERT_TRUE(Ended(from_file, 2));
    EXPECT_TRUE(dir.Read("out") == reference);
  }
}

// ---------------------------------------------------------------------------
// A Vortanix file holds one stream: `vortanix -c a b > ab.vtx` would decode
// as `a` alone.

TEST(OneStreamTest, SeveralInputsToStandardOutputAreRefusedBeforeAnything) {
  WorkDir dir;
  dir.Put("a", "first\n");
  dir.Put("b", "second\n");
  const Tree before = dir.Snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c", "a", "b"}, {"-c", "a", "a"}, {"-", "a", "-"}}) {
    const RunResult result = Vortanix(dir, args);
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_EQ(result.Stdout, "");
    EXPECT_TRUE(result.Stderr.starts_with("vortanix: a Vortanix file holds one stream"))
        << result.Stderr;
    EXPECT_TRUE(SameTree(before, dir.Snapshot()));
  }
  ASSERT_TRUE(Ended(Vortanix(dir, {"a", "b"}), 0)) << "to files, several are fine";
  const RunResult both = Vortanix(dir, {"-dc", "a.vtx", "b.vtx"});
  ASSERT_TRUE(Ended(both, 0));
  EXPECT_EQ(both.Stdout, "first\nsecond\n");
}

// ---------------------------------------------------------------------------
// Metadata: an output gets its input's mode and times (and, as root, owner
// and group), both ways, also when it replaces an older file.

TEST(MetadataTest, OutputsTakeOverTheInputs) {
  WorkDir dir;
  dir.Put("m", Text(5000));
  dir.Put("old.vtx", "older");
  dir.Chmod("old.vtx", 0600);
  const bool root = ::geteuid() == 0;
  const auto stamp = [&](const std::string& name) {
    const std::string path = dir.Abs(name);
    ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
    const struct timespec times[2] = {{981173106, 0}, {981173106, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
    }
  };
  const auto expect_stamped = [&](const std::string& name) {
    SCOPED_TRACE(name);
    struct stat info;
    ASSERT_EQ(::stat(dir.Abs(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(info.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(info.st_mtim.tv_nsec, 500000000);
    if (root) {
      EXPECT_EQ(info.st_uid, 1234u);
      EXPECT_EQ(info.st_gid, 2345u);
    }
  };
  stamp("m");
  ASSERT_TRUE(Ended(Vortanix(dir, {"m"}), 0));
  expect_stamped("m.vtx");
  ASSERT_TRUE(Ended(Vortanix(dir, {"-f", "-o", "old.vtx", "m"}), 0));
  expect_stamped("old.vtx");
  ASSERT_TRUE(Ended(Vortanix(dir, {"-d", "-o", "back", "m.vtx"}), 0));
  expect_stamped("back");
  EXPECT_EQ(dir.Read("back"), dir.Read("m"));
}

// ---------------------------------------------------------------------------
// Links: with -f a symbolic link at the output path is replaced, never
// written through; --rm keeps an input that has other hard links.

TEST(LinkTest, AnOutputLinkIsReplacedNotWrittenThrough) {
  for (const bool decode : {false, true}) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(decode ? "decode" : "compress") +
                   (dangling ? ", dangling link" : ", link to a file"));
      WorkDir dir;
      const std::string data = Text(4000);
      dir.Put("a", data);
      if (decode) {
        ASSERT_TRUE(Ended(Vortanix(dir, {"a"}), 0));
        fs::rename(dir.Abs("a.vtx"), dir.Abs("b.vtx"));
      }
      const std::string input = decode ? "b.vtx" : "a";
      const std::string output = decode ? "b" : "a.vtx";
      if (!dangling) dir.Put("target", "precious");
      dir.Put(output, LinkEntry(dangling ? "nowhere" : "target"));
      const Tree before = dir.Snapshot();
      std::vector<std::string> args = {input};
      if (decode) args.insert(args.begin(), "-d");

      const RunResult refused = Vortanix(dir, args);
      ASSERT_TRUE(Ended(refused, 1));
      EXPECT_TRUE(Contains(refused.Stderr, "already exists; not overwritten")) << refused.Stderr;
      EXPECT_TRUE(SameTree(before, dir.Snapshot()));

      args.insert(args.begin(), "-f");
      ASSERT_TRUE(Ended(Vortanix(dir, args), 0));
      EXPECT_FALSE(fs::is_symlink(dir.Abs(output)));
      EXPECT_TRUE(decode ? dir.Read(output) == data : Unpacked(dir, dir.Read(output)) == data);
      if (dangling) {
        EXPECT_FALSE(fs::exists(dir.Abs("nowhere")));
      } else {
        EXPECT_EQ(dir.Read("target"), "precious");
      }
    }
  }
}

TEST(LinkTest, RemovingAnInputWithOtherHardLinksNeedsForce) {
  for (const bool decode : {false, true}) {
    SCOPED_TRACE(decode ? "decode" : "compress");
    WorkDir dir;
    const std::string data = Text(3000);
    dir.Put("a", data);
    std::string input = "a";
    if (decode) {
      ASSERT_TRUE(Ended(Vortanix(dir, {"--rm", "a"}), 0));
      input = "a.vtx";
    }
    fs::create_hard_link(dir.Abs(input), dir.Abs("other"));
    const Tree before = dir.Snapshot();
    std::vector<std::string> args = {"--rm", input};
    if (decode) args.insert(args.begin(), "-d");
    const RunResult kept = Vortanix(dir, args);
    ASSERT_TRUE(Ended(kept, 2));
    EXPECT_EQ(kept.Stderr, "vortanix: " + input +
                               ": warning: has 1 other link; left unchanged, since --rm would "
                               "remove only this name (-f does it all the same)\n");
    EXPECT_TRUE(SameTree(before, dir.Snapshot()));

    args.insert(args.begin(), "-f");
    ASSERT_TRUE(Ended(Vortanix(dir, args), 0));
    EXPECT_FALSE(fs::exists(dir.Abs(input)));
    EXPECT_TRUE(fs::exists(dir.Abs("other")));
    EXPECT_TRUE(decode ? dir.Read("a") == data : Unpacked(dir, dir.Read("a.vtx")) == data);
  }
}

// ---------------------------------------------------------------------------
// A closed pipe on standard output (`| head -c 10`) ends the run at once and
// quietly, by SIGPIPE, as gzip does.

TEST(ClosedPipeTest, EndsQuietlyBySigpipe) {
  WorkDir dir;
  dir.Put("big", Text(2 * kMiB));
  ASSERT_TRUE(Ended(Vortanix(dir, {"big"}), 0));
  const Tree before = dir.Snapshot();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-dc", "big.vtx"},
                                               {"-dc", "big.vtx", "big.vtx"},
                                               {"-c", "big"},
                                               {"-l", "big.vtx"},
                                               {"-d"}}) {
    SCOPED_TRACE(args.front());
    std::optional<StdinFile> stdin_file;
    RunOptions options;
    if (args.size() == 1) {
      stdin_file.emplace(dir.Abs("big.vtx").c_str());
      options = stdin_file->Options();
    }
    options.Stdout = Output::kReaderGone;
    const RunResult result = Vortanix(dir, args, options);
    EXPECT_FALSE(result.Exited) << Describe(result);
    EXPECT_EQ(result.Signal, SIGPIPE) << Describe(result);
    EXPECT_EQ(result.Stderr, "");
    EXPECT_TRUE(SameTree(before, dir.Snapshot()));
  }
}

// ---------------------------------------------------------------------------
// Interrupts at many points of a 16 MiB compression and decompression leave
// the directory as it was, or with the complete output added, and the run
// ends by the signal it got.

std::string SixteenMiB() {
  std::string data = NoiseBytes(65536, 7);
  while (data.size() < 16777215) data += data.substr(0, 16777215 - data.size());
  return data;
}

class InterruptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new std::string(SixteenMiB());
    WorkDir dir;
    dir.Put("big", *data_);
    const RunResult packed = Vortanix(dir, {"--distance-bits=16", "--length-bits=16", "big"});
    ASSERT_TRUE(Ended(packed, 0));
    packed_ = new std::string(dir.Read("big.vtx"));
  }
  static void TearDownTestSuite() {
    delete data_;
    delete packed_;
  }
  static std::string* data_;
  static std::string* packed_;
};

std::string* InterruptTest::data_ = nullptr;
std::string* InterruptTest::packed_ = nullptr;

// Each point in turn plainly, over an older output with -f, and with --rm.
void InterruptEach(const std::vector<InterruptPoint>& points, const std::string& input,
                   const std::string& input_bytes, const std::string& output,
                   const std::string& output_bytes, std::vector<std::string> args) {
  int interrupted = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const InterruptPoint& point = points[i];
    const int variant = static_cast<int>(i % 3);
    SCOPED_TRACE(Describe(point) + (variant == 1 ? ", -f over an older output" : "") +
                 (variant == 2 ? ", --rm" : ""));
    WorkDir dir;
    dir.Put(input, input_bytes);
    if (variant == 1) dir.Put(output, "an older output");
    const Tree before = dir.Snapshot();
    Tree done = before;
    done[output] = output_bytes;
    std::vector<Tree> allowed = {before, done};
    std::vector<std::string> run_args = args;
    if (variant == 1) run_args.insert(run_args.begin(), "-f");
    if (variant == 2) {
      run_args.insert(run_args.begin(), "--rm");
      Tree removed = done;
      removed.erase(input);
      allowed.push_back(removed);
    }
    RunOptions options;
    options.Executable = kVortanix;
    options.Args = run_args;
    options.WorkDir = dir.Path();
    options.Timeout = std::chrono::seconds(180);
    const InterruptedRun run = RunInterrupted(options, point);
    EXPECT_TRUE(LeftNothingHalfDone(run, point, dir, allowed));
    if (!run.Result.Exited) ++interrupted;
  }
  ::testing::Test::RecordProperty("interrupted", interrupted);
  EXPECT_GT(interrupted, 0) << "no point was reached before the end";
}

TEST_F(InterruptTest, CompressionAtManyPoints) {
  // Phases: reading 16 MiB, about two seconds of work here, writing.
  const std::vector<InterruptPoint> points =
      PointsThroughARun(data_->size(), 200, packed_->size(), kSanitized ? 2 : 3);
  InterruptEach(points, "big", *data_, "big.vtx", *packed_,
                {"--distance-bits=16", "--length-bits=16", "big"});
}

TEST_F(InterruptTest, DecompressionAtManyPoints) {
  const std::vector<InterruptPoint> points =
      PointsThroughARun(packed_->size(), 0, data_->size(), 6);
  InterruptEach(points, "big.vtx", *packed_, "big", *data_, {"-d", "big.vtx"});
}

// ---------------------------------------------------------------------------
// Progress: one line, rewritten in place, never as wide as the terminal.

TEST(ProgressTest, OneLineWithinANarrowTerminal) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) on this machine";
  if (::access("/bin/stty", X_OK) != 0) GTEST_SKIP() << "no stty(1) on this machine";
  WorkDir dir;
  dir.Put("big", SixteenMiB().substr(0, 3 * kMiB));
  for (const unsigned columns : {60u, 30u}) {
    SCOPED_TRACE(columns);
    const RunResult result =
        OnATerminal(dir, "stty cols " + std::to_string(columns) + " && " + kVortanix +
                             " -f --distance-bits=16 --length-bits=16 big");
    ASSERT_TRUE(Ended(result, 0));
    EXPECT_EQ(result.Stdout.find('\n'), std::string::npos)
        << "a line was left: " << Describe(result);
    constexpr std::string_view kWipe = "\r\x1b[K";
    ASSERT_TRUE(result.Stdout.starts_with(kWipe)) << Describe(result);
    EXPECT_TRUE(result.Stdout.ends_with(kWipe)) << "the line is wiped at the end";
    size_t lines = 0;
    for (size_t at = 0; at < result.Stdout.size();) {
      const size_t next = result.Stdout.find(kWipe, at + kWipe.size());
      const size_t end = next == std::string::npos ? result.Stdout.size() : next;
      const std::string line = result.Stdout.substr(at + kWipe.size(), end - at - kWipe.size());
      EXPECT_LT(line.size(), columns) << line;
      if (!line.empty()) ++lines;
      at = end;
    }
    EXPECT_GT(lines, 0u);
  }
  // Not with -q.
  const RunResult result =
      OnATerminal(dir, std::string(kVortanix) + " -q -f --distance-bits=16 big");
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_EQ(result.Stdout, "");
}

}  // namespace
}  // namespace vortanix::cli

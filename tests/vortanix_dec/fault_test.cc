// vortanix-dec under hostile inputs and a hostile environment: giant files,
// runaway matches, too little memory, many runs at once, damaged files.
// Nothing may crash, hang, or leave a wrong or damaged file behind.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/crafted_files.h"
#include "support/run_tool.h"
#include "support/scenario.h"
#include "support/tool_texts.h"
#include "support/work_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORTANIX_CLI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTANIX_CLI_ASAN 1
#endif
#endif

namespace vortanix::cli {
namespace {

using testing::AsString;
using testing::ExampleFile;
using testing::StreamBuilder;
using testing::VortanixFile;

constexpr uint64_t kMiB = uint64_t{1} << 20;
const std::string kPrecious = "an older file that a failed run must not touch\n";

// AddressSanitizer reserves terabytes of address space, so the tool cannot
// start under an address-space limit there.
#ifdef VORTANIX_CLI_ASAN
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A limit far below the size involved shows that the tool neither reads nor
// allocates it. Without the limit (sanitized builds) the messages are still
// checked.
std::optional<rlim_t> LimitUnlessSanitized(uint64_t bytes) {
  if (kAddressSanitizer) return std::nullopt;
  return static_cast<rlim_t>(bytes);
}

RunOptions WithOneEnter() {
  RunOptions options;
  options.Stdin = Input::kBytes;
  options.StdinBytes = "\n";
  return options;
}

// ---------------------------------------------------------------------------
// Inputs of 2 GiB and more do not fit a stream: the message comes at once.

class HugeInputTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(HugeInputTest, RefusedWithoutReadingOrAllocating) {
  WorkDir dir;
  // A valid file at its start: a size cut to 32 bits would decode it.
  dir.Put("huge.bin", AsString(ExampleFile()));
  std::filesystem::resize_file(dir.Abs("huge.bin"), GetParam());
  const Tree before = dir.Snapshot();
  RunOptions options = WithOneEnter();
  options.AddressSpaceLimit = LimitUnlessSanitized(256 * kMiB);
  ExpectRun(RunIn(dir, {"huge.bin"}, options), {{std::string(kStreamError)}, 1}, dir, before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeInputTest,
                         ::testing::Values(uint64_t{2147483648}, uint64_t{4294967295},
                                           uint64_t{4294967296} + 100),
                         [](const auto& size) { return std::to_string(size.param) + "Bytes"; });

// ---------------------------------------------------------------------------
// With 32-bit length fields a match can pass the overrun test by wrapping
// the expected size and still ask for more than the largest output. It fails
// before anything is copied: under the limit, a byte-by-byte copy would run
// out of memory instead. The source is checked first.

TEST(RunawayMatch, FailsAtOnceBeyondTheLargestOutput) {
  struct Row {
    uint32_t Distance;
    uint32_t Length;
    std::string_view Line;
  };
  const std::vector<Row> rows = {
      {1, 0x80000010, kStreamError},
      {1, 0xFFFFFF00, kStreamError},
      {2, 0x80000010, kReadError},  // reaches before the output
  };
  for (const Row& row : rows) {
    for (const bool with_output : {true, false}) {
      SCOPED_TRACE("distance " + std::to_string(row.Distance) + ", length " +
                   std::to_string(row.Length) + (with_output ? ", to out.bin" : ""));
      WorkDir dir;
      dir.Put("big.bin", AsString(VortanixFile(16, StreamBuilder(1, 32).Literal('a').Match(
                                                       row.Distance, row.Length))));
      if (with_output) dir.Put("out.bin", kPrecious);
      const Tree before = dir.Snapshot();
      RunOptions options = WithOneEnter();
      options.AddressSpaceLimit = LimitUnlessSanitized(256 * kMiB);
      std::vector<std::string> args = {"big.bin"};
      if (with_output) args.push_back("out.bin");
      ExpectRun(RunIn(dir, args, options), {{std::string(row.Line)}, 1}, dir, before);
    }
  }
}

// ---------------------------------------------------------------------------
// Too little memory is a message, never a kill.

TEST(OutOfMemory, InputLargerThanTheAddressSpace) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  WorkDir dir;
  dir.Put("big.bin", AsString(ExampleFile()));
  std::filesystem::resize_file(dir.Abs("big.bin"), uint64_t{1} << 30);
  const Tree before = dir.Snapshot();
  RunOptions options = WithOneEnter();
  options.AddressSpaceLimit = 512 * kMiB;
  ExpectRun(RunIn(dir, {"big.bin"}, options), {{std::string(kOutOfMemory)}, 1}, dir, before);
}

// The address space of the tool waiting at its usage line: everything it
// takes before a file is loaded.
uint64_t AddressSpaceAtRest() {
  WorkDir dir;
  RunOptions options;
  options.WorkDir = dir.Path();
  options.Stdin = Input::kHeldOpen;
  ToolProcess tool(options);
  uint64_t kib = 0;
  if (tool.AwaitStdout(Screen({std::string(kUsage)}), std::chrono::seconds(10))) {
    std::ifstream status("/proc/" + std::to_string(tool.Pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmSize:")) std::istringstream(line.substr(7)) >> kib;
    }
  }
  tool.Send("\n");
  tool.Finish();
  return kib * 1024;
}

// The largest decompressed size, one literal and one long match: 16 MiB of
// output from a 48-byte file. Under a limit of 8 MiB above the tool's resting
// size the output cannot grow; without it the same file decodes.
TEST(OutOfMemory, OutputLargerThanTheAddressSpace) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  constexpr uint32_t kSize = 16777215;
  const uint64_t at_rest = AddressSpaceAtRest();
  ASSERT_GT(at_rest, 0u) << "cannot measure the tool's address space";
  RecordProperty("address_space_at_rest", std::to_string(at_rest));
  WorkDir dir;
  dir.Put({{"big.bin",
            AsString(VortanixFile(kSize, StreamBuilder(1, 24).Literal('q').Match(1, kSize - 1)))},
           {"out.bin", kPrecious}});
  const Tree before = dir.Snapshot();

  RunOptions options = WithOneEnter();
  options.AddressSpaceLimit = at_rest + 8 * kMiB;
  ExpectRun(RunIn(dir, {"big.bin", "out.bin"}, options), {{std::string(kOutOfMemory)}, 1}, dir,
            before);

  // The limit leaves room for an ordinary run: it is the output that does
  // not fit.
  WorkDir small;
  small.Put("ex1.bin", AsString(ExampleFile()));
  const Tree small_before = small.Snapshot();
  ExpectRun(RunIn(small, {"ex1.bin"}, options),
            {{Success("ex1.bin")}, 0, {{"ex1_dec.bin", "ababababab"}}}, small, small_before);

  ExpectRun(RunIn(dir, {"big.bin", "out.bin"}),
            {{Success("big.bin")}, 0, {{"out.bin", std::string(kSize, 'q')}}}, dir, before);
}

// ---------------------------------------------------------------------------
// Twenty runs at once on different files in one directory: each output is
// its own, and no run disturbs another.

TEST(Concurrency, TwentyRunsInOneDirectory) {
  constexpr int kRuns = 20;
  WorkDir dir;
  Tree outputs;
  std::vector<std::string> names;
  for (int i = 0; i < kRuns; ++i) {
    const std::string text = "file-" + std::to_string(10 + i) + " ";
    const StreamBuilder stream = StreamBuilder(4, 8).Literals(text).Match(
        static_cast<uint32_t>(text.size()), static_cast<uint32_t>(200 + 3 * i));
    const std::string name = "f" + std::to_string(10 + i);
    const std::string decoded = AsString(stream.Expected());
    dir.Put(name + ".bin", AsString(VortanixFile(static_cast<uint32_t>(decoded.size()), stream)));
    outputs[name + "_dec.bin"] = decoded;
    names.push_back(name);
  }
  const Tree before = dir.Snapshot();
  std::vector<std::unique_ptr<ToolProcess>> runs;
  for (const std::string& name : names) {
    RunOptions options;
    options.WorkDir = dir.Path();
    options.Args = {name + ".bin"};
    runs.push_back(std::make_unique<ToolProcess>(options));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const RunResult result = runs[i]->Finish();
    EXPECT_TRUE(EndedWith(result, 0)) << names[i];
    EXPECT_EQ(result.Stdout, Screen({Success(names[i] + ".bin")})) << Describe(result);
    EXPECT_EQ(result.Stderr, "") << names[i];
  }
  Tree want = before;
  want.merge(outputs);
  EXPECT_TRUE(SameTree(want, dir.Snapshot()));
}

// ---------------------------------------------------------------------------
// Damaged files: every truncation of a valid file, and single-bit flips all
// through it.
// Each run ends in a defined way, and a failed run leaves the existing output
// as it was.

struct Mutant {
  std::string Label;
  std::string File;
  bool MustReject = false;                  // the magic is damaged or the file too short
  std::optional<std::string> MustDecodeTo;  // only bytes that are never read changed
};

std::vector<std::string> SplitLines(std::string_view text, bool& well_formed) {
  std::vector<std::string> lines;
  well_formed = true;
  while (!text.empty()) {
    const size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      well_formed = false;
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

void ExpectDefinedOutcome(const RunResult& result, const Mutant& mutant, const WorkDir& dir,
                          const Tree& before) {
  SCOPED_TRACE(mutant.Label);
  ASSERT_FALSE(result.TimedOut) << Describe(result);
  ASSERT_TRUE(result.Exited) << Describe(result);
  EXPECT_EQ(result.Stderr, "") << Describe(result);
  const std::string opening = Screen({});
  ASSERT_TRUE(result.Stdout.starts_with(opening)) << Describe(result);
  bool well_formed = false;
  std::vector<std::string> lines =
      SplitLines(std::string_view(result.Stdout).substr(opening.size()), well_formed);
  ASSERT_TRUE(well_formed) << Describe(result);
  const bool diagnostic = !lines.empty() && lines.front() == kDiagnostic;
  if (diagnostic) lines.erase(lines.begin());
  ASSERT_EQ(lines.size(), 1u) << Describe(result);
  const std::string& last = lines.front();
  const Tree after = dir.Snapshot();

  if (last == Success("in.bin")) {
    EXPECT_EQ(result.ExitStatus, 0) << Describe(result);
    EXPECT_FALSE(mutant.MustReject) << Describe(result);
    Tree unchanged = after;
    ASSERT_EQ(unchanged.count("out.bin"), 1u);
    unchanged["out.bin"] = before.at("out.bin");
    EXPECT_TRUE(SameTree(before, unchanged));
    if (mutant.MustDecodeTo) {
      EXPECT_FALSE(diagnostic);
      EXPECT_EQ(after.at("out.bin"), *mutant.MustDecodeTo);
    }
    return;
  }
  const bool failure_line =
      last == kRejection || last == kReadError || last == kStreamError || last == kOutOfMemory;
  ASSERT_TRUE(failure_line) << "not a defined outcome: " << Describe(result);
  EXPECT_EQ(result.ExitStatus, 1) << Describe(result);
  EXPECT_TRUE(SameTree(before, after));
  if (mutant.MustReject) {
    EXPECT_EQ(last, kRejection);
  }
  EXPECT_FALSE(mutant.MustDecodeTo) << Describe(result);
}

TEST(DamagedFiles, TruncatedAndBitFlippedFilesEndInADefinedWay) {
  constexpr uint8_t kDistanceBits = 6;
  constexpr uint8_t kLengthBits = 4;
  const StreamBuilder stream = StreamBuilder(kDistanceBits, kLengthBits)
                                   .Literals("tick tock, ")
                                   .Match(11, 17)
                                   .Literals("the clock")
                                   .Match(20, 9)
                                   .Literals(" goes ")
                                   .Match(37, 9)
                                   .Literal('!');
  const std::string decoded = AsString(stream.Expected());
  const size_t needed = 16 + stream.Bytes().size();
  // Eight bytes behind the last word the decoder needs, never read.
  std::vector<uint8_t> file = VortanixFile(static_cast<uint32_t>(decoded.size()), stream);
  file.resize(needed + 8, 0);
  const std::string valid = AsString(file);
  ASSERT_GT(needed, 48u);

  std::vector<Mutant> mutants;
  mutants.push_back({"intact", valid, false, decoded});
  for (size_t length = 0; length < valid.size(); ++length) {
    Mutant mutant{"cut to " + std::to_string(length) + " bytes", valid.substr(0, length), false,
                  std::nullopt};
    mutant.MustReject = length < 48;
    if (length >= needed) mutant.MustDecodeTo = decoded;
    mutants.push_back(mutant);
  }
  // Every bit of the header; two bits of each stream byte, at positions that
  // move along, so every bit position of a word is hit somewhere.
  for (size_t at = 0; at < valid.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      if (at >= 16 && bit != static_cast<int>(at % 8) && bit != static_cast<int>((at + 3) % 8)) {
        continue;
      }
      Mutant mutant{"bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped",
                    valid, false, std::nullopt};
      mutant.File[at] = static_cast<char>(mutant.File[at] ^ (1 << bit));
      mutant.MustReject = at < 8;
      // Header bytes 8, 14 and 15 are ignored; the tail is never read.
      if (at == 8 || at == 14 || at == 15 || at >= needed) mutant.MustDecodeTo = decoded;
      mutants.push_back(mutant);
    }
  }

  // A few runs at a time keep both cores busy.
  constexpr size_t kInFlight = 4;
  for (size_t first = 0; first < mutants.size(); first += kInFlight) {
    struct Run {
      std::unique_ptr<WorkDir> Dir;
      Tree Before;
      std::unique_ptr<ToolProcess> Tool;
    };
    std::vector<Run> runs;
    for (size_t i = first; i < std::min(first + kInFlight, mutants.size()); ++i) {
      Run run{std::make_unique<WorkDir>(), {}, nullptr};
      run.Dir->Put({{"in.bin", mutants[i].File}, {"out.bin", kPrecious}});
      run.Before = run.Dir->Snapshot();
      RunOptions options;
      options.WorkDir = run.Dir->Path();
      options.Args = {"in.bin", "out.bin"};
      run.Tool = std::make_unique<ToolProcess>(options);
      runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      ExpectDefinedOutcome(runs[i].Tool->Finish(), mutants[first + i], *runs[i].Dir,
                           runs[i].Before);
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace vortanix::cli

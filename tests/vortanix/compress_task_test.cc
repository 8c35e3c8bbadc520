/*
 * Tests CompressOne, which packs one input file as the CliOptions and CompressSetup direct and
 * returns a FileReport holding an outcome, report lines and, when writing to standard output, the
 * packed bytes. Each case writes its files into a fresh WorkDir and runs CompressOne on the
 * input's absolute path. It then compares the report and a snapshot of the directory with what it
 * expects. Finally it decodes the packed bytes with DecodeWholeFile to show that they give back
 * the input. The three tests cover where the output goes and what becomes of the input, the
 * widths, prefix and verbose summary, and progress calls around kProgressThreshold.
 */
#include "vortanix/compress_task.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/whole_file.h"
#include "support/byte_streams.h"
#include "support/scenario.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

using cli::InDir;
using cli::LineMatches;
using cli::SameTree;
using cli::Tree;
using cli::WorkDir;

// Every case's content is built from this line, whose phrases repeat within it.
const std::string kText =
    "a line of text, a line of text, and then another line of text and a line again\n";

// Decodes a whole packed file held in memory; callers read Output, Header and Overrun from the
// result.
WholeFileDecode Unpack(const std::string& file) {
  ByteStream image = testing::StreamOf({file.begin(), file.end()});
  return DecodeWholeFile(image);
}

// Output holds bytes, so it is viewed as chars to compare it directly with a case's std::string
// content.
std::string OutputOf(const WholeFileDecode& decoded) {
  return {reinterpret_cast<const char*>(decoded.Output.Data()),
          static_cast<size_t>(decoded.Output.Size())};
}

// Where the packed file must land, what the report says, and what becomes of
// the input. Paths are in the work directory.
struct TargetCase {
  const char* Name;
  std::string Input;
  std::string Content;
  // Changes the default options for the case; it takes the WorkDir so that a path such as "out"
  // can be made absolute inside it.
  std::function<void(CliOptions&, const WorkDir&)> Set;
  Tree Present;  // other files there before the run
  // The outcome CompressOne must report.
  Outcome Result;
  std::vector<std::string> Lines;  // "{cwd}" for the work directory
  std::string Output;  // the packed file's name, "(stdout)" for the report's data, "" for none
  // Whether the input, with its content, must still be there afterwards; false only in the row
  // whose removal succeeds.
  bool InputKept;
};

TEST(CompressOneTest, PutsTheFileWhereTheOptionsSay) {
  const auto none = [](CliOptions&, const WorkDir&) {};
  const auto force = [](CliOptions& o, const WorkDir&) { o.Force = true; };
  const auto to_stdout = [](CliOptions& o, const WorkDir&) { o.ToStdout = true; };
  const auto output = [](CliOptions& o, const WorkDir& dir) { o.OutputPath = dir.Abs("out"); };
  const auto quiet = [](CliOptions& o, const WorkDir&) { o.Level = Verbosity::kQuiet; };
  const auto remove = [](CliOptions& o, const WorkDir&) { o.RemoveInput = true; };
  // Expected for an input that already ends in .vtx at default verbosity; the quiet row keeps the
  // kWarning outcome but has no line.
  const std::string suffix_warning =
      "vortanix: {cwd}/a.vtx: warning: already has the .vtx suffix; left unchanged";
  // OutputInTheWay asks for --rm, but an existing notes.vtx makes it kError with both files
  // untouched; with force the same old file is replaced. EmptyInput still writes empty.vtx but
  // warns.
  const std::vector<TargetCase> cases = {
      {"DerivedName", "notes", kText, none, {}, Outcome::kSuccess, {}, "notes.vtx", true},
      {"ExplicitOutput", "notes", kText, output, {}, Outcome::kSuccess, {}, "out", true},
      {"StandardOutput", "notes", kText, to_stdout, {}, Outcome::kSuccess, {}, "(stdout)", true},
      {"InputRemovedAfterwards",
       "notes",
       kText,
       remove,
       {},
       Outcome::kSuccess,
       {},
       "notes.vtx",
       false},
      {"CompressedSuffixLeftAlone",
       "a.vtx",
       kText,
       none,
       {},
       Outcome::kWarning,
       {suffix_warning},
       "",
       true},
      {"CompressedSuffixQuietly", "a.vtx", kText, quiet, {}, Outcome::kWarning, {}, "", true},
      {"CompressedSuffixForced",
       "a.vtx",
       kText,
       force,
       {},
       Outcome::kSuccess,
       {},
       "a.vtx.vtx",
       true},
      {"CompressedSuffixToANamedOutput",
       "a.vtx",
       kText,
       output,
       {},
       Outcome::kSuccess,
       {},
       "out",
       true},
      {"CompressedSuffixToStandardOutput",
       "a.vtx",
       kText,
       to_stdout,
       {},
       Outcome::kSuccess,
       {},
       "(stdout)",
       true},
      {"OutputInTheWay",
       "notes",
       kText,
       remove,
       {{"notes.vtx", "precious"}},
       Outcome::kError,
       {"vortanix: {cwd}/notes: {cwd}/notes.vtx already exists; not overwritten"},
       "",
       true},
      {"OutputReplacedWhenForced",
       "notes",
       kText,
       force,
       {{"notes.vtx", "precious"}},
       Outcome::kSuccess,
       {},
       "notes.vtx",
       true},
      {"EmptyInput",
       "empty",
       "",
       none,
       {},
       Outcome::kWarning,
       {"vortanix: {cwd}/empty: warning: " + std::string(kEmptyInputWarning)},
       "empty.vtx",
       true},
  };
  // Each case gets its own WorkDir, so no file from one case is seen by the next.
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WorkDir dir;
    dir.Put(c.Present);
    dir.Put(c.Input, c.Content);
    CliOptions options;
    c.Set(options, dir);
    // An empty CompressSetup means no prefix and no progress callback.
    const FileReport report = CompressOne(options, dir.Abs(c.Input), {});

    EXPECT_EQ(report.Result, c.Result);
    std::vector<std::string> lines;
    // InDir puts the work directory's path where a line says "{cwd}".
    for (const std::string& line : c.Lines) lines.push_back(InDir(line, dir));
    EXPECT_EQ(report.Lines, lines);
    // Starts from the files present before the run, so a forced replacement overwrites that entry
    // below.
    Tree expected = c.Present;
    // Removal cases leave the input out, so the snapshot must lack it.
    if (c.InputKept) expected[c.Input] = c.Content;
    std::string packed;
    // For standard output the packed bytes come from report.Data, and no file may be added to the
    // tree.
    if (c.Output == "(stdout)") {
      packed.assign(report.Data.begin(), report.Data.end());
    } else {
      EXPECT_TRUE(report.Data.empty());
      // The packed file is read back into the expected tree, so SameTree checks that nothing else
      // appeared or changed; its bytes are checked by decoding below.
      if (!c.Output.empty()) packed = expected[c.Output] = dir.Read(c.Output);
    }
    EXPECT_TRUE(SameTree(expected, dir.Snapshot()));
    // Cases that write no output have nothing to decode.
    if (!packed.empty()) {
      const WholeFileDecode back = Unpack(packed);
      EXPECT_EQ(OutputOf(back), c.Content);
      // Decoding the empty input's file must report Overrun, and decoding any other input's file
      // must not.
      EXPECT_EQ(back.Overrun, c.Content.empty());
    }
  }
}

// The widths asked for, or chosen; the prefix before the header; and the
// summary line of -v: sizes, ratio, widths, time and output.
TEST(CompressOneTest, PacksWithTheWidthsAndPrefixAsked) {
  // An empty optional width leaves the choice to CompressOne.
  struct Case {
    const char* Name;
    std::string Content;
    std::optional<uint8_t> DistanceBits, LengthBits;
    bool Prefixed;
  };
  std::string long_text;
  // 300 rounds of a suffix of kText starting at i % 40 plus the whole line; for example i = 41
  // adds kText from offset 1, then kText.
  for (int i = 0; i < 300; ++i) long_text += kText.substr(static_cast<size_t>(i % 40)) + kText;
  const std::vector<Case> cases = {
      {"Chosen", long_text, std::nullopt, std::nullopt, false},
      {"Given", long_text, 12, 4, false},
      {"NarrowestGiven", kText, 0, 0, false},
      {"OnlyLengthGiven", long_text, std::nullopt, 3, false},
      {"OnlyDistanceGiven", long_text, 9, std::nullopt, false},
      {"Prefixed", long_text, std::nullopt, std::nullopt, true},
      {"PrefixedWithWidths", kText, 5, 2, true},
      {"EmptyPrefixed", "", 4, 4, true},
  };
  // Bytes run down by 7 from 0xF0: 0xF0, 0xE9, ... and at i = 31 the byte is 240 - 217 = 23, so
  // none wraps below zero.
  std::array<uint8_t, 32> prefix;
  for (size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<uint8_t>(0xF0 - 7 * i);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WorkDir dir;
    dir.Put("data", c.Content);
    CliOptions options;
    options.DistanceBits = c.DistanceBits;
    options.LengthBits = c.LengthBits;
    options.Level = Verbosity::kVerbose;
    CompressSetup setup;
    // With a prefix the decoded header's Base must be 32 and the file must start with these 32
    // bytes.
    if (c.Prefixed) setup.Prefix = prefix;
    const FileReport report = CompressOne(options, dir.Abs("data"), setup);

    // With no output option the packed file lands beside the input as data.vtx.
    const std::string file = dir.Read("data.vtx");
    const WholeFileDecode back = Unpack(file);
    EXPECT_EQ(OutputOf(back), c.Content);
    EXPECT_EQ(back.Header.Base, c.Prefixed ? 32u : 0u);
    if (c.Prefixed) {
      EXPECT_EQ(file.substr(0, 32), std::string(prefix.begin(), prefix.end()));
    }
    // Only widths that were given are checked; chosen ones show up only in the summary.
    if (c.DistanceBits) {
      EXPECT_EQ(back.Header.DistanceBits, *c.DistanceBits);
    }
    if (c.LengthBits) {
      EXPECT_EQ(back.Header.LengthBits, *c.LengthBits);
    }

    // Built from the real file size and decoded widths; LineMatches takes "{#}" as the ratio and
    // time, and an empty input has no ratio.
    const std::string summary =
        "vortanix: {cwd}/data: " + std::to_string(c.Content.size()) + " -> " +
        std::to_string(file.size()) + " bytes" + (c.Content.empty() ? "" : " ({#}%)") +
        ", widths " + std::to_string(back.Header.DistanceBits) + "/" +
        std::to_string(back.Header.LengthBits) + ", {#} s -> {cwd}/data.vtx";
    ASSERT_FALSE(report.Lines.empty());
    EXPECT_TRUE(LineMatches(report.Lines.back(), summary, dir));
    // An empty input adds its warning line before the summary, so it has two lines.
    EXPECT_EQ(report.Lines.size(), c.Content.empty() ? 2u : 1u);  // and the empty input's warning
  }
}

// Only inputs above the threshold report progress, each call with the whole
// size and never going back.
TEST(CompressOneTest, ReportsProgressOnlyAboveTheThreshold) {
  // At exactly the threshold no progress is reported; one byte more must bring calls.
  for (const uint64_t size : {kProgressThreshold, kProgressThreshold + 1}) {
    SCOPED_TRACE(size);
    WorkDir dir;
    std::string data;
    while (data.size() < size) data += kText;
    data.resize(size);
    dir.Put("big", data);
    // The callback takes the lock before touching calls, so calls from several threads cannot
    // race.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    CompressSetup setup;
    setup.Progress = [&](uint64_t done, uint64_t total) {
      std::lock_guard lock(mutex);
      calls.emplace_back(done, total);
    };
    const FileReport report = CompressOne(CliOptions{}, dir.Abs("big"), setup);
    EXPECT_EQ(report.Result, Outcome::kSuccess);
    EXPECT_EQ(OutputOf(Unpack(dir.Read("big.vtx"))), data);
    // Without calls there is no order to check, so the case ends here.
    if (size <= kProgressThreshold) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_FALSE(calls.empty());
    // Each call must give the input's whole size as total, and done must never exceed it or fall
    // below the previous call's done.
    uint64_t previous = 0;
    for (const auto& [done, total] : calls) {
      EXPECT_EQ(total, size);
      EXPECT_LE(done, total);
      EXPECT_GE(done, previous);
      previous = done;
    }
  }
}

}  // namespace
}  // namespace vortanix

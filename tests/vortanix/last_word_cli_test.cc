// A Vortanix file ends with the last word that the decoder fetches: what
// `vortanix` writes keeps that word whole, so that bytes after the file (the
// next file of an archive, 0xFF padding, a container) never change what it
// decodes to; and `-t` and `-l` warn about a file that ends inside that word,
// whose missing bytes only the decoder's zero padding stands in for. Each
// case runs the built tools as black boxes.
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/crafted_files.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

constexpr const char* kLastWordWarning =
    "warning: ends inside its last word: bytes after it would change its output";

std::string Seq(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += std::to_string(k) + "\n";
  return text;
}

std::string RandomText(size_t size, int alphabet, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text(size, ' ');
  for (char& c : text) c = static_cast<char>('a' + random() % static_cast<uint32_t>(alphabet));
  return text;
}

// The cell of the -l table's first row under `heading`.
std::string FirstRowCell(const std::string& table, const std::string& heading) {
  const std::vector<std::string> lines = LinesOf(table);
  if (lines.size() < 2) return "";
  const auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> found;
    for (std::string word; in >> word;) found.push_back(word);
    return found;
  };
  const std::vector<std::string> headings = words(lines[0]);
  const std::vector<std::string> cells = words(lines[1]);
  for (size_t c = 0; c < headings.size() && c < cells.size(); ++c) {
    if (headings[c] == heading) return cells[c];
  }
  return "";
}

// Data and widths of assorted kinds, each packed by `vortanix`, then listed,
// tested, and decoded by both tools with other bytes behind it.
TEST(LastWordTest, PackedFilesEndWithTheirLastWordAndDecodeTheSameWhateverFollows) {
  struct Case {
    std::string Name;
    std::string Data;
    std::vector<std::string> Options;
  };
  const Case cases[] = {
      {"seq 1 3000", Seq(3000), {}},
      {"seq 1 3000 at 3/2", Seq(3000), {"--distance-bits=3", "--length-bits=2"}},
      {"seq 1 500 at 0/0", Seq(500), {"--distance-bits=0", "--length-bits=0"}},
      {"random letters at 24/24",
       RandomText(3000, 4, 7),
       {"--distance-bits=24", "--length-bits=24"}},
      {"random letters behind a prefix", RandomText(2000, 3, 8), {"--prefix=prefix"}},
      {"a run", std::string(70000, 'z'), {}},
      {"one byte", "x", {}},
  };
  std::mt19937 random(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WorkDir dir;
    dir.Put("prefix", std::string(32, 'p'));
    dir.Put("data", c.Data);
    std::vector<std::string> pack = c.Options;
    pack.push_back("data");
    ASSERT_TRUE(Ended(Vortanix(dir, pack), 0));
    const std::string file = dir.Read("data.vtx");
    const uint64_t base = c.Options.empty() || c.Options[0] != "--prefix=prefix" ? 0 : 32;

    const RunResult listed = Vortanix(dir, {"-l", "data.vtx"});
    ASSERT_TRUE(Ended(listed, 0));
    EXPECT_EQ(listed.Stderr, "");
    const uint64_t fetched_end = base + std::stoull(FirstRowCell(listed.Stdout, "extent"));
    if (file.size() > 48) {
      EXPECT_EQ(fetched_end, file.size()) << listed.Stdout;
    } else {
      EXPECT_EQ(file.size(), 48u);
      EXPECT_LE(fetched_end, file.size()) << listed.Stdout;
    }
    EXPECT_EQ(fetched_end % 4, 0u);
    const RunResult tested = Vortanix(dir, {"-t", "data.vtx"});
    EXPECT_TRUE(Ended(tested, 0));
    EXPECT_EQ(tested.Stderr, "");

    std::string noise(61, '\0');
    for (char& b : noise) b = static_cast<char>(random());
    for (const std::string& tail : {std::string("\xFF\xFF\xFF"), std::string(1, '\xFF'),
                                    std::string(4096, '\xFF'), noise, file}) {
      dir.Put("followed.vtx", file + tail);
      const RunResult decoded = Vortanix(dir, {"-dc", "followed.vtx"});
      ASSERT_TRUE(Ended(decoded, 0)) << tail.size() << " bytes behind";
      EXPECT_TRUE(decoded.Stdout == c.Data) << tail.size() << " bytes behind";
    }
    ASSERT_TRUE(VortanixDec(dir, {"followed.vtx", "by-dec"}).Exited);
    EXPECT_TRUE(dir.Read("by-dec") == c.Data) << "vortanix-dec, the file twice";
  }
}

// A file as the encoder wrote it before: its last word less the zero bytes
// that end it. Alone it decodes right; with anything behind it, it does not.
TEST(LastWordTest, TestAndListWarnAboutAFileThatEndsInsideItsLastWord) {
  WorkDir dir;
  const std::string data = Seq(3000);
  dir.Put("s", data);
  ASSERT_TRUE(Ended(Vortanix(dir, {"s"}), 0));
  const std::string whole = dir.Read("s.vtx");
  ASSERT_EQ(whole.substr(whole.size() - 3), std::string(3, '\0'));
  const std::string cut = whole.substr(0, whole.size() - 3);
  dir.Put("cut.vtx", cut);
  dir.Put("cut-ff.vtx", cut + "\xFF\xFF\xFF");
  const RunResult ff = Vortanix(dir, {"-dc", "cut-ff.vtx"});
  ASSERT_TRUE(Ended(ff, 0));
  EXPECT_FALSE(ff.Stdout == data) << "the fault the warning is about";

  const std::string line = std::string("vortanix: cut.vtx: ") + kLastWordWarning + "\n";
  const RunResult tested = Vortanix(dir, {"-t", "cut.vtx", "s.vtx"});
  EXPECT_TRUE(Ended(tested, 2));
  EXPECT_EQ(tested.Stderr, line);
  const RunResult listed = Vortanix(dir, {"-l", "cut.vtx"});
  EXPECT_TRUE(Ended(listed, 2));
  EXPECT_EQ(listed.Stderr, line);
  EXPECT_EQ(FirstRowCell(listed.Stdout, "extent"), std::to_string(cut.size()));
  const RunResult quiet = Vortanix(dir, {"-tq", "cut.vtx"});
  EXPECT_TRUE(Ended(quiet, 2));
  EXPECT_EQ(quiet.Stderr, "");
  // Decoding writes what vortanix-dec writes and leaves the file to -t.
  const RunResult decoded = Vortanix(dir, {"-dc", "cut.vtx"});
  EXPECT_TRUE(Ended(decoded, 0));
  EXPECT_TRUE(decoded.Stdout == data);
  EXPECT_EQ(decoded.Stderr, "");

  // Bytes behind the last word fetched change nothing, whole word or not;
  // and a stream cut before its last word is an error, not this warning.
  dir.Put("example-and-one.vtx", testing::AsString(testing::ExampleFile()) + "\x01");
  const RunResult unread = Vortanix(dir, {"-t", "example-and-one.vtx"});
  EXPECT_TRUE(Ended(unread, 0));
  EXPECT_EQ(unread.Stderr, "");
  dir.Put("short.vtx", cut.substr(0, 3001));
  const RunResult failed = Vortanix(dir, {"-t", "short.vtx"});
  EXPECT_TRUE(Ended(failed, 1));
  EXPECT_FALSE(Contains(failed.Stderr, "last word")) << failed.Stderr;
}

// Inside a container only its end can cut a stream's last word: a stream
// followed by another one reads that one's first bytes as its own.
TEST(LastWordTest, ScanAndOffsetWarnAboutAStreamThatTheContainerCutsInsideItsLastWord) {
  WorkDir dir;
  const std::string data = Seq(3000);
  dir.Put("s", data);
  ASSERT_TRUE(Ended(Vortanix(dir, {"s"}), 0));
  const std::string whole = dir.Read("s.vtx");
  const std::string lead(100, '.');
  const uint64_t last = lead.size() + whole.size();
  dir.Put("container", lead + whole + whole.substr(0, whole.size() - 3));
  dir.Put("sound", lead + whole + whole);
  const std::string line =
      "vortanix: container: offset " + std::to_string(last) + ": " + kLastWordWarning + "\n";

  const RunResult tested = Vortanix(dir, {"-t", "--scan", "container"});
  EXPECT_TRUE(Ended(tested, 2));
  EXPECT_TRUE(Contains(tested.Stderr, line)) << tested.Stderr;
  EXPECT_EQ(LinesOf(tested.Stderr).size(), 3u) << tested.Stderr;  // two OK notes, one warning
  const RunResult listed = Vortanix(dir, {"-l", "--scan", "container"});
  EXPECT_TRUE(Ended(listed, 2));
  EXPECT_EQ(listed.Stderr, line);
  const std::string offset = "--offset=" + std::to_string(last);
  for (const char* mode : {"-t", "-l"}) {
    const RunResult one = Vortanix(dir, {mode, offset, "container"});
    EXPECT_TRUE(Ended(one, 2)) << mode;
    EXPECT_EQ(one.Stderr, std::string("vortanix: container: ") + kLastWordWarning + "\n") << mode;
  }
  for (const char* mode : {"-t", "-l"}) {
    const RunResult sound = Vortanix(dir, {mode, "-q", "--scan", "sound"});
    EXPECT_TRUE(Ended(sound, 0)) << mode;
  }
}

}  // namespace
}  // namespace vortanix::cli

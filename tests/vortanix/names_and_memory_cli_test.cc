// `vortanix` where names or content are hostile: names that would forge a
// line or drive a terminal, containers full of magics, and compressions
// under a limit of address space. Each row is a command a user types.
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/tool_texts.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

namespace fs = std::filesystem;

// No byte that a terminal obeys, and no line feed but the lines' own.
::testing::AssertionResult Harmless(const std::string& text, size_t lines) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F || byte == 0xFF) {
      return ::testing::AssertionFailure() << "raw byte " << int{byte} << " in:\n" << text;
    }
  }
  if (LinesOf(text).size() != lines) {
    return ::testing::AssertionFailure() << "not " << lines << " lines:\n" << text;
  }
  return ::testing::AssertionSuccess();
}

struct HostileName {
  const char* Label;
  std::string Raw;
  std::string Shown;
};

const std::vector<HostileName>& HostileNames() {
  static const std::vector<HostileName> names = {
      {"LineFeed", "a\nvortanix: b: OK", R"(a\nvortanix: b: OK)"},
      {"Escape", "c\x1b[2J", R"(c\x1b[2J)"},
      {"InvalidUtf8", "d\xFF", R"(d\xff)"},
      {"Backslash", R"(e\x1b)", R"(e\\x1b)"},
      {"Japanese", "データ", "データ"},
  };
  return names;
}

// Messages, -v lines and the -l table show the name escaped; the files
// written keep the real names.
TEST(HostileNamesTest, ShowEscapedWhileFilesKeepTheirNames) {
  for (const HostileName& name : HostileNames()) {
    SCOPED_TRACE(name.Label);
    WorkDir dir;
    dir.Put(name.Raw, std::string(3000, 'x'));

    const RunResult packed = Vortanix(dir, {"-v", "--", name.Raw});
    ASSERT_TRUE(Ended(packed, 0));
    EXPECT_TRUE(Harmless(packed.Stderr, 1));
    EXPECT_TRUE(packed.Stderr.starts_with("vortanix: " + name.Shown + ": 3000 -> "))
        << packed.Stderr;
    EXPECT_TRUE(Contains(packed.Stderr, " -> " + name.Shown + ".vtx\n")) << packed.Stderr;
    ASSERT_TRUE(fs::exists(dir.Abs(name.Raw + ".vtx")));

    const RunResult listed = Vortanix(dir, {"-l", "--", name.Raw + ".vtx"});
    ASSERT_TRUE(Ended(listed, 0));
    EXPECT_TRUE(Harmless(listed.Stdout, 2));
    EXPECT_TRUE(listed.Stdout.ends_with("  ok       " + name.Shown + ".vtx\n")) << listed.Stdout;

    // A warning, and a stream's subject inside a container.
    const RunResult again = Vortanix(dir, {"--", name.Raw + ".vtx"});
    ASSERT_TRUE(Ended(again, 2));
    EXPECT_TRUE(Harmless(again.Stderr, 1));
    EXPECT_EQ(again.Stderr, "vortanix: " + name.Shown +
                                ".vtx: warning: already has the .vtx suffix; left unchanged\n");
    const RunResult scanned = Vortanix(dir, {"-t", "--scan", "--", name.Raw + ".vtx"});
    ASSERT_TRUE(Ended(scanned, 0));
    EXPECT_TRUE(Harmless(scanned.Stderr, 1));
    EXPECT_TRUE(scanned.Stderr.starts_with("vortanix: " + name.Shown + ".vtx: offset 0: OK"))
        << scanned.Stderr;

    // An error whose text carries the path in the system's words.
    const RunResult missing = Vortanix(dir, {"-d", "--", name.Raw + ".missing.vtx"});
    ASSERT_TRUE(Ended(missing, 1));
    EXPECT_TRUE(Harmless(missing.Stderr, 1));
    EXPECT_TRUE(Contains(missing.Stderr, name.Shown + ".missing.vtx")) << missing.Stderr;

    // The output of -d is the real name again.
    fs::remove(dir.Abs(name.Raw));
    const RunResult unpacked = Vortanix(dir, {"-d", "--", name.Raw + ".vtx"});
    ASSERT_TRUE(Ended(unpacked, 0));
    EXPECT_EQ(dir.Read(name.Raw), std::string(3000, 'x'));
  }
}

// ---------------------------------------------------------------------------
// Address space: a compression that fits its memory also fits a limit of
// address space of a small multiple of it, and one that does not fit says
// what it needed.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORTANIX_NAMES_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VORTANIX_NAMES_SANITIZED 1
#endif
#endif

#ifndef VORTANIX_NAMES_SANITIZED
// Words of a small vocabulary: matches of every length and distance.
std::string Words(size_t size) {
  std::string text;
  text.reserve(size + 16);
  uint64_t seed = 7;
  while (text.size() < size) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const uint64_t word = (seed >> 33) % 5000;
    text += 'w';
    text += std::to_string(word * 7919 % 100003);
    text += word % 13 == 0 ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}
#endif

TEST(AddressSpaceTest, FitsTwoAndAHalfTimesItsMemoryAndNamesWhatItNeeds) {
#ifdef VORTANIX_NAMES_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
  constexpr size_t kSize = (size_t{16} << 20) - 1;
  WorkDir dir;
  dir.Put("data", Words(kSize));
  const RunResult free_run = Vortanix(dir, {"-c", "data"});
  ASSERT_TRUE(Ended(free_run, 0));
  const auto resident = static_cast<rlim_t>(free_run.MaxResidentKiB) * 1024;
  ASSERT_GT(resident, rlim_t{kSize});

  RunOptions limited;
  limited.AddressSpaceLimit = resident * 5 / 2;
  const RunResult within = Vortanix(dir, {"-c", "data"}, limited);
  ASSERT_TRUE(Ended(within, 0)) << "under " << (*limited.AddressSpaceLimit >> 20) << " MiB";
  EXPECT_TRUE(within.Stdout == free_run.Stdout);

  limited.AddressSpaceLimit = rlim_t{100} << 20;
  const RunResult short_of_it = Vortanix(dir, {"data"}, limited);
  ASSERT_TRUE(Ended(short_of_it, 1));
  EXPECT_EQ(short_of_it.Stderr,
            "vortanix: data: " + std::string(kOutOfMemory) + " (needed about 192 MiB)\n");
  EXPECT_FALSE(fs::exists(dir.Abs("data.vtx")));
  EXPECT_TRUE(fs::exists(dir.Abs("data")));
#endif
}

// ---------------------------------------------------------------------------
// --scan keeps nothing of a stream once it is reported: a container of
// magics lists and tests in bounded memory.

struct ListedRow {
  uint64_t Offset;
  uint64_t Compressed;
  uint64_t Extent;
  uint64_t After;
  std::string Outcome;
};

// The rows of a -l table (heading and totals left out).
std::vector<ListedRow> RowsOf(const std::string& table) {
  std::vector<ListedRow> rows;
  for (const std::string& line : LinesOf(table)) {
    std::istringstream words(line);
    std::vector<std::string> cells;
    for (std::string word; words >> word;) cells.push_back(word);
    if (cells.size() < 9 || cells[0] == "offset" || Contains(line, "(totals of ")) continue;
    rows.push_back({std::stoull(cells[0]), std::stoull(cells[3]), std::stoull(cells[5]),
                    std::stoull(cells[6]), cells[7]});
  }
  return rows;
}

// Each row's bytes after run to the first stream found at or after its end,
// or to the container's end, and what it accounts for is its extent and them.
::testing::AssertionResult AftersHold(const std::vector<ListedRow>& rows, uint64_t size) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint64_t end = rows[i].Offset + rows[i].Extent;
    uint64_t next = size;
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[j].Offset >= end) {
        next = rows[j].Offset;
        break;
      }
    }
    if (rows[i].After != next - end || rows[i].Compressed != rows[i].Extent + rows[i].After) {
      return ::testing::AssertionFailure() << "row at " << rows[i].Offset << ": after "
                                           << rows[i].After << ", expected " << next - end;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScanMemoryTest, AContainerOfMagicsIsScannedInBoundedMemory) {
  constexpr size_t kMagics = size_t{1} << 19;  // 4 MiB
  std::string magics;
  magics.reserve(kMagics * 8);
  for (size_t i = 0; i < kMagics; ++i) magics += "Vortanix";
  WorkDir dir;
  dir.Put("magics", magics);
  struct Row {
    std::vector<std::string> Args;
    int Status;
    size_t StderrLines;
    // Before: 220, 350 and 220 MiB. The bounds leave room for a loaded
    // machine (a -d run once peaked at 77 MiB beside 80 busy processes)
    // and still catch memory that grows with the number of streams.
    long MaxKiB;
  };
  const std::vector<Row> rows = {
      // -l last: a child's peak counts the pages of this process that it
      // shares until it starts the tool, and the rows of the table are many.
      {{"-t", "--scan", "magics"}, 2, kMagics, 110 * 1024},
      {{"-d", "--scan", "magics"}, 2, kMagics, 110 * 1024},
      {{"-l", "--scan", "magics"}, 0, 0, 160 * 1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Args[0]);
    const RunResult result = Vortanix(dir, row.Args);
    ASSERT_TRUE(Ended(result, row.Status));
    EXPECT_EQ(LinesOf(result.Stderr).size(), row.StderrLines);
    EXPECT_TRUE(row.StderrLines == 0 ||
                result.Stderr.starts_with(
                    "vortanix: magics: offset 0: warning: " + std::string(kReadError) + "\n"));
#ifndef VORTANIX_NAMES_SANITIZED
    EXPECT_LT(result.MaxResidentKiB, row.MaxKiB);
#endif
    if (row.Args[0] != "-l") continue;
    const std::vector<ListedRow> listed = RowsOf(result.Stdout);
    ASSERT_EQ(listed.size(), kMagics);
    EXPECT_TRUE(AftersHold(listed, magics.size()));
    EXPECT_EQ(listed.front().Outcome, "corrupt");
    EXPECT_EQ(listed.back().Outcome, "not-vortanix");
    EXPECT_TRUE(Contains(result.Stdout, "(totals of 524288 streams in 1 file)\n"));
  }
  EXPECT_EQ(dir.Snapshot().size(), 1u) << "no stream written";
}

// Real streams among magics and junk: rows whose bytes after are only known
// once later streams are found come out in offset order with them.
TEST(ScanMemoryTest, RealStreamsAmongMagicsListAsTheyLie) {
  WorkDir dir;
  dir.Put("a", std::string(5000, 'a') + NoiseBytes(3000, 1));
  dir.Put("b", NoiseBytes(70000, 2));
  ASSERT_TRUE(Ended(Vortanix(dir, {"a", "b"}), 0));
  const std::string container = NoiseBytes(100, 3) + dir.Read("a.vtx") + "VortanixVortanix" +
                                NoiseBytes(5000, 4) + dir.Read("b.vtx") + "Vortan" +
                                std::string(4000, 'V') + "Vortanix";
  dir.Put("container", container);
  const RunResult listed = Vortanix(dir, {"-l", "--scan", "container"});
  ASSERT_TRUE(Ended(listed, 0)) << listed.Stderr;
  const std::vector<ListedRow> rows = RowsOf(listed.Stdout);
  ASSERT_EQ(rows.size(), 5u) << listed.Stdout;
  EXPECT_TRUE(AftersHold(rows, container.size())) << listed.Stdout;
  EXPECT_EQ(rows[0].Offset, 100u);
  EXPECT_EQ(rows[0].Outcome, "ok");
  EXPECT_EQ(rows[3].Outcome, "ok");
  EXPECT_EQ(rows[4].Outcome, "not-vortanix");

  const RunResult unpacked = Vortanix(dir, {"-d", "--scan", "container"});
  ASSERT_TRUE(Ended(unpacked, 2));
  EXPECT_EQ(dir.Read("container.100"), dir.Read("a"));
  EXPECT_EQ(dir.Read("container." + std::to_string(rows[3].Offset)), dir.Read("b"));
}

}  // namespace
}  // namespace vortanix::cli

// `vortanix` where names or content are hostile: names that would forge a
// line or drive a terminal, containers full of magics, and compressions
// under a limit of address space. Each row is a command a user types.
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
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

}  // namespace
}  // namespace vortanix::cli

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

}  // namespace
}  // namespace vortanix::cli

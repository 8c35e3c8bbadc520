// What the atomic save offers the `vortanix` tool beyond vortanix-dec's
// needs: a save that never replaces an existing file, links and metadata of
// saved outputs, and saves into a held directory.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "platform/atomic_save.h"
#include "platform/held_directory.h"
#include "platform/output_questions.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

// The support's scratch directory, and how many entries it holds.
class Scratch {
 public:
  std::string operator/(const std::string& name) const { return dir_.Abs(name); }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_.Path()), {}));
  }

 private:
  cli::WorkDir dir_;
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void SaveRefusing(const std::string& path, const std::string& bytes) {
  SaveFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
           ExistingOutput::kRefuse);
}

TEST(SaveFileRefusingTest, WritesANewFile) {
  Scratch dir;
  EXPECT_FALSE(OutputInTheWay(dir / "new"));
  SaveRefusing(dir / "new", "content");
  EXPECT_EQ(Read(dir / "new"), "content");
  EXPECT_EQ(dir.Entries(), 1u) << "no temporary file is left";
  EXPECT_TRUE(OutputInTheWay(dir / "new"));
}

TEST(SaveFileRefusingTest, KeepsAnExistingFileAndLinksToOne) {
  Scratch dir;
  Write(dir / "old", "precious");
  fs::create_symlink(dir / "old", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"old", "link", "dangling"}) {
    EXPECT_TRUE(OutputInTheWay(dir / name)) << name;
    try {
      SaveRefusing(dir / name, "new content");
      ADD_FAILURE() << name << " was replaced";
    } catch (const EOutputExists& error) {
      EXPECT_EQ(error.Message(), dir / name + " already exists; not overwritten");
    }
  }
  EXPECT_EQ(Read(dir / "old"), "precious");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(dir.Entries(), 3u);
}

TEST(SaveFileRefusingTest, WritesDevicesInPlace) {
  EXPECT_FALSE(OutputInTheWay("/dev/null"));
  SaveRefusing("/dev/null", "gone");
  EXPECT_THROW(SaveRefusing("/dev/full", "lost"), EWriteError);
}

TEST(SaveFileRefusingTest, ReplacingStaysTheDefault) {
  Scratch dir;
  Write(dir / "old", "precious");
  const std::string bytes = "replaced";
  SaveFile(dir / "old", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(Read(dir / "old"), "replaced");
}

// With LinkAtOutput::kReplace (vortanix -f) a link at the output path is
// replaced by the new file; the file it points to is never written, and a
// dangling link never creates its target. A link to a device is written
// through and stays.
TEST(SaveFileRulesTest, ReplacesLinksThemselves) {
  Scratch dir;
  Write(dir / "target", "precious");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_symlink("/dev/null", dir / "device");
  SaveRules rules;
  rules.Link = LinkAtOutput::kReplace;
  const std::string bytes = "new content";
  for (const char* name : {"link", "dangling", "device"}) {
    SCOPED_TRACE(name);
    SaveFile(dir / name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
  }
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(Read(dir / "link"), bytes);
  EXPECT_FALSE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(Read(dir / "dangling"), bytes);
  EXPECT_TRUE(fs::is_symlink(dir / "device"));
  EXPECT_EQ(Read(dir / "target"), "precious");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(dir.Entries(), 4u) << "no temporary file is left";
}

// The output takes over the bits, times and (where allowed) owner given,
// for a new file and for one it replaces.
TEST(SaveFileRulesTest, CarriesMetadataOver) {
  Scratch dir;
  Write(dir / "old", "old");
  ::chmod((dir / "old").c_str(), 0600);
  FileMetadata metadata;
  metadata.Mode = 0750;
  metadata.Accessed = {978307200, 5};
  metadata.Modified = {981173106, 123456789};
  metadata.Owner = ::geteuid() == 0 ? 1234 : ::geteuid();
  metadata.Group = ::geteuid() == 0 ? 2345 : ::getegid();
  SaveRules rules;
  rules.Metadata = &metadata;
  const std::string bytes = "content";
  for (const char* name : {"old", "new"}) {
    SCOPED_TRACE(name);
    SaveFile(dir / name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
    struct stat info;
    ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(info.st_mtim.tv_sec, metadata.Modified.tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, metadata.Modified.tv_nsec);
    EXPECT_EQ(info.st_atim.tv_sec, metadata.Accessed.tv_sec);
    EXPECT_EQ(info.st_uid, metadata.Owner);
    EXPECT_EQ(info.st_gid, metadata.Group);
    EXPECT_EQ(Read(dir / name), bytes);
  }
  EXPECT_EQ(dir.Entries(), 2u);
}

// A replacement goes through a temporary name; names taken by others (other
// saves of this process, once) are passed over, and a failed attempt's error
// never outlives an attempt that succeeded.
TEST(SaveFileRulesTest, PassesOverTakenTemporaryNames) {
  Scratch dir;
  Write(dir / "old", "old content");
  for (int taken = 0; taken < 64; ++taken) {
    Write(dir / (".vortanix." + std::to_string(::getpid()) + "-" + std::to_string(taken) + ".tmp"),
          "someone else's");
  }
  const std::string bytes = "new content";
  SaveFile(dir / "old", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(Read(dir / "old"), bytes);
  EXPECT_EQ(Read(dir / (".vortanix." + std::to_string(::getpid()) + "-0.tmp")), "someone else's");
  EXPECT_EQ(dir.Entries(), 65u) << "no temporary file is left, and no other file is touched";
}

// Saved relative to a held directory, the file lands there, whatever took
// the directory's path meanwhile; messages show the path given for them.
TEST(SaveFileRulesTest, SavesIntoAHeldDirectory) {
  Scratch dir;
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "elsewhere");
  const HeldDirectory held = HeldDirectory::Open(dir / "out");
  fs::rename(dir / "out", dir / "moved");
  fs::create_symlink(dir / "elsewhere", dir / "out");
  SaveRules rules;
  rules.Existing = ExistingOutput::kRefuse;
  rules.Link = LinkAtOutput::kReplace;
  rules.Directory = &held;
  rules.Shown = "out/file";
  const std::string bytes = "content";
  SaveFile("file", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
  EXPECT_EQ(Read(dir / "moved/file"), bytes);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  try {
    SaveFile("file", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
    ADD_FAILURE() << "replaced";
  } catch (const EOutputExists& error) {
    EXPECT_EQ(error.Message(), "out/file already exists; not overwritten");
  }
  rules.Existing = ExistingOutput::kReplace;
  const std::string again = "again";
  SaveFile("file", reinterpret_cast<const uint8_t*>(again.data()), again.size(), rules);
  EXPECT_EQ(Read(dir / "moved/file"), again);
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir / "moved"), {})), 1u);
}

// Where the directory takes no new file but the old file may be written
// (vortanix-dec's last resort), the file is rewritten in place: the same
// file, its mode kept. A write that fails, here under a file size limit,
// leaves the old content whole, whether it is refused before a byte changes
// (the file would grow past the limit) or after the first bytes (the new
// content is shorter than the old file but longer than the limit). Each row
// runs in a child, without the right to write to the directory (as nobody
// when run as root), and the limit must not outlive it.
TEST(SaveFileRulesTest, ARewriteInPlaceIsWholeOrUndone) {
  struct Row {
    const char* Name;
    size_t OldSize;
    size_t NewSize;
    rlim_t Limit;  // 0: none
  };
  const Row rows[] = {
      {"Grows", 1000, 300000, 0},
      {"Shrinks", 300000, 1000, 0},
      {"GrowthRefusedBeforeAByteChanges", 1000, 300000, 65536},
      {"WriteFailingMidwayIsUndone", 300000, 200000, 65536},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Scratch dir;
    fs::create_directories(dir / "sub");
    std::string old(row.OldSize, '\0');
    std::string bytes(row.NewSize, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 23);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 19);
    const std::string path = dir / "sub/out";
    Write(path, old);
    ::chmod(path.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ::chmod((dir / "sub").c_str(), 0555);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const auto child = [&] {
      const HeldDirectory held = HeldDirectory::Open(dir / "sub");
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
      // A changed user makes the process undumpable, which closes /proc/self
      // to it; a user's own run is dumpable.
      (void)::prctl(PR_SET_DUMPABLE, 1);
      ::signal(SIGXFSZ, SIG_IGN);
      if (row.Limit != 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = row.Limit;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
      }
      SaveRules rules;
      rules.Directory = &held;
      rules.Shown = "sub/out";
      try {
        SaveFile("out", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
      } catch (const EWriteError&) {
        return 1;
      }
      return 0;
    };
    EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(row.Limit != 0 ? 1 : 0), "");
    ::chmod((dir / "sub").c_str(), 0755);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_TRUE(Read(path) == (row.Limit != 0 ? old : bytes));
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir / "sub"), {})), 1u);
  }
}

}  // namespace
}  // namespace vortanix

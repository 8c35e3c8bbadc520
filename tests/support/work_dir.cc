/*
 * Each test gets its own temporary directory, and trees of files can be compared. The constructor
 * makes a unique directory named after the current test. The destructor makes every real
 * subdirectory accessible again and removes the lot. Put turns a Tree into files, directories and
 * symbolic links, and Snapshot reads the directory back into the same Tree form, so small files,
 * directories and links round-trip. Markers begin with byte 0x01, and SameTree compares two Trees
 * over the union of their names.
 */
#include "support/work_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace vortanix::cli {
namespace {

namespace fs = std::filesystem;

// Markers start with a byte that no test file starts with, so they cannot be
// mistaken for content.
constexpr std::string_view kMarker = "\x01";
// Begins with kMarker, so Summary shows a link entry as text and not as file bytes.
constexpr std::string_view kLinkPrefix = "\x01<symbolic link to ";

// An unset or empty TMPDIR both fall back to /tmp.
std::string TempRoot() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
}

// Outside a running test there is no test info, and "run" is used. Each non-alphanumeric byte
// becomes '_' and the label is cut to 40 bytes, so "Name/Row" gives "Name_Row".
std::string TestLabel() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string label = info != nullptr ? info->name() : "run";
  for (char& c : label) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return label.substr(0, 40);
}

// A marker is shown without its 0x01. Contents show as their size and at most 48 bytes, with
// control bytes and DEL as \xHH, so "ab\n" becomes 3 bytes "ab\x0A".
std::string Summary(const std::string& entry) {
  if (entry.starts_with(kMarker)) return entry.substr(kMarker.size());
  std::string text = std::to_string(entry.size()) + " bytes \"";
  for (const char c : entry.substr(0, 48)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", u);
      text += hex;
    } else {
      text += c;
    }
  }
  return text + (entry.size() > 48 ? "...\"" : "\"");
}

}  // namespace

std::string LargeFileEntry(uintmax_t size) {
  return std::string(kMarker) + "<large file of " + std::to_string(size) + " bytes>";
}

std::string DirEntry() {
  return std::string(kMarker) + "<directory>";
}

std::string LinkEntry(std::string_view target) {
  return std::string(kLinkPrefix) + std::string(target) + ">";
}

// mkdtemp fills in the XXXXXX of `pattern` in place. canonical then resolves links in the temp
// root, so path_ matches what the child's getcwd reports.
WorkDir::WorkDir() {
  std::string pattern = TempRoot() + "/vortanix-cli-" + TestLabel() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  path_ = fs::canonical(pattern).string();
}

// All errors go to `ignored` so the destructor never throws. Each directory is reached before the
// iterator opens it, so chmod 0700 lets it be entered and emptied. Links are skipped because chmod
// would follow them to their target.
WorkDir::~WorkDir() {
  std::error_code ignored;
  // A test may have left a directory without write or search permission.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
  }
  fs::remove_all(path_, ignored);
}

std::string WorkDir::Abs(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

// A link entry's target is the text between the prefix and the final '>', so LinkEntry("d") links
// to "d". Any other entry is written as bytes, truncating an existing file.
void WorkDir::Put(std::string_view relative, std::string_view bytes) {
  const fs::path path = Abs(relative);
  fs::create_directories(path.parent_path());
  const std::string entry(bytes);
  if (entry == DirEntry()) {
    fs::create_directories(path);
    return;
  }
  if (entry.starts_with(kLinkPrefix) && entry.ends_with('>')) {
    fs::create_symlink(entry.substr(kLinkPrefix.size(), entry.size() - kLinkPrefix.size() - 1),
                       path);
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write shows in the stream state only after the write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WorkDir::Put(const Tree& tree) {
  for (const auto& [relative, entry] : tree) Put(relative, entry);
}

void WorkDir::Chmod(std::string_view relative, mode_t mode) {
  if (::chmod(Abs(relative).c_str(), mode) != 0) throw std::runtime_error("chmod");
}

std::string WorkDir::Read(std::string_view relative) const {
  std::ifstream in(Abs(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Abs(relative));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mask keeps permission, setuid, setgid and sticky bits and drops the file type.
mode_t WorkDir::Mode(std::string_view relative) const {
  struct stat info;
  if (::stat(Abs(relative).c_str(), &info) != 0) throw std::runtime_error("stat");
  return info.st_mode & 07777;
}

// The link test comes first because is_directory follows links. The iterator does not descend
// through linked directories, so their contents are not listed twice. A directory it cannot read
// throws.
Tree WorkDir::Snapshot() const {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_)) {
    // Lexically: fs::relative would resolve a link to a directory to its target.
    const std::string relative = entry.path().lexically_relative(path_).string();
    if (entry.is_symlink()) {
      tree[relative] = LinkEntry(fs::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      tree[relative] = DirEntry();
    } else if (entry.is_regular_file() && entry.file_size() > kLargestRead) {
      tree[relative] = LargeFileEntry(entry.file_size());
    } else if (entry.is_regular_file()) {
      tree[relative] = Read(relative);
    } else {
      tree[relative] = std::string(kMarker) + "<other>";
    }
  }
  return tree;
}

::testing::AssertionResult SameTree(const Tree& expected, const Tree& actual) {
  // A std::set gives each name once, in sorted order. When `want` is absent the name came from
  // `actual`, so `got` is valid.
  std::set<std::string> names;
  for (const auto& [name, entry] : expected) names.insert(name);
  for (const auto& [name, entry] : actual) names.insert(name);
  std::string differences;
  for (const std::string& name : names) {
    const auto want = expected.find(name);
    const auto got = actual.find(name);
    if (want == expected.end()) {
      differences += "\n  unexpected " + name + ": " + Summary(got->second);
    } else if (got == actual.end()) {
      differences += "\n  missing " + name + ": " + Summary(want->second);
    } else if (want->second != got->second) {
      differences +=
          "\n  " + name + ": expected " + Summary(want->second) + ", found " + Summary(got->second);
    }
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "files left differ:" << differences;
}

}  // namespace vortanix::cli

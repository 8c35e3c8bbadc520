// A fresh temporary directory for one run of the tool, and a snapshot of
// everything in it, so a test can state exactly which files a run left.
#ifndef VORTANIX_TESTS_SUPPORT_WORK_DIR_H_
#define VORTANIX_TESTS_SUPPORT_WORK_DIR_H_

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vortanix::cli {

// Relative path -> entry: a regular file's bytes, or a marker made by
// DirEntry, LinkEntry, LargeFileEntry or "<other>" for anything else.
using Tree = std::map<std::string, std::string>;

// Files above this size (sparse giants) are recorded by size, not read.
inline constexpr uintmax_t kLargestRead = uintmax_t{64} << 20;

std::string DirEntry();
std::string LinkEntry(std::string_view target);
std::string LargeFileEntry(uintmax_t size);

class WorkDir {
 public:
  // Under $TMPDIR (or /tmp), named after the running test.
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // The directory as the system reports it from inside (what getcwd gives
  // the child), so it can be compared with the tool's absolute paths.
  const std::string& Path() const { return path_; }
  std::string Abs(std::string_view relative) const;

  // Creates the parents as needed. A Tree entry of DirEntry() makes a
  // directory, of LinkEntry() a symbolic link.
  void Put(std::string_view relative, std::string_view bytes);
  void Put(const Tree& tree);
  void Chmod(std::string_view relative, mode_t mode);
  std::string Read(std::string_view relative) const;
  mode_t Mode(std::string_view relative) const;  // permission bits, links followed

  Tree Snapshot() const;

 private:
  std::string path_;
};

// Success when `actual` holds exactly the entries of `expected`; otherwise
// names each entry that is missing, extra or different.
::testing::AssertionResult SameTree(const Tree& expected, const Tree& actual);

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_WORK_DIR_H_

// The table of `vortanix -l`: a heading, a row per file or stream, and a
// totals row when there are several.
//
// Columns, each as wide as its widest entry, so that the table stays aligned
// for every width pair and every size: offset (of the header), decompressed,
// widths, compressed, ratio (compressed to decompressed), extent, after,
// outcome, and the name (shown escaped, as NameText shows it), which is last
// and not padded. Numbers are plain
// decimals, so that scripts can take them as they stand.
#ifndef VORTANIX_VORTANIX_LIST_TABLE_H_
#define VORTANIX_VORTANIX_LIST_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vortanix/file_report.h"

namespace vortanix {

class ListTable {
 public:
  // Adds the rows of one file.
  void AddFile(const std::vector<ListedStream>& rows, std::string_view name);
  bool Empty() const { return rows_.empty(); }
  std::string Render() const;

 private:
  static constexpr size_t kColumns = 9;
  using Cells = std::array<std::string, kColumns>;

  std::vector<Cells> rows_;
  size_t files_ = 0;
  uint64_t decompressed_ = 0;
  uint64_t compressed_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_LIST_TABLE_H_

// The table of `vortanix -l`: a heading, a row per file or stream, and a
// totals row when there are several.
//
// Columns, each as wide as its widest entry, so that the table stays aligned
// for every width pair and every size: offset (of the header), decompressed,
// widths, compressed, ratio (compressed to decompressed), extent, after,
// outcome, and the name (shown escaped, as NameText shows it), which is last
// and not padded. Numbers are plain
// decimals, so that scripts can take them as they stand.
//
// A row is held as a compact record (its numbers, an index into the few
// outcome words and one into the names), never as text, so that a container
// of millions of streams lists in memory of tens of bytes a row; the text is
// made while it is written out.
#ifndef VORTANIX_VORTANIX_LIST_TABLE_H_
#define VORTANIX_VORTANIX_LIST_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vortanix/file_report.h"

namespace vortanix {

class ListTable {
 public:
  // Adds the rows of one file.
  void AddFile(const std::vector<ListedStream>& rows, std::string_view name);
  // Adds rows of the file numbered `file`: calls for the same number in a
  // row add to the same file, so that a file's rows may come in parts.
  void AddRows(size_t file, const std::vector<ListedStream>& rows, std::string_view name);
  bool Empty() const { return rows_.empty(); }
  std::string Render() const;
  // Hands the table to `write` in pieces of some KiB, in order.
  void RenderTo(const std::function<void(std::string_view piece)>& write) const;

 private:
  static constexpr size_t kColumns = 9;
  using Cells = std::array<std::string, kColumns>;

  struct Row {
    uint64_t Offset;
    uint64_t Compressed;
    uint64_t After;
    uint32_t Extent;
    uint32_t Decompressed;
    uint32_t Name;  // into names_
    uint8_t DistanceBits;
    uint8_t LengthBits;
    uint8_t Outcome;  // into outcomes_
    bool HasHeader;
  };

  Cells CellsOf(const Row& row) const;
  Cells TotalsCells() const;

  std::vector<Row> rows_;
  std::vector<std::string> names_;     // shown escaped
  std::vector<std::string> outcomes_;  // the distinct outcome words
  std::optional<size_t> last_file_;
  size_t next_file_ = 0;  // for AddFile
  size_t files_ = 0;
  uint64_t decompressed_ = 0;
  uint64_t compressed_ = 0;
};

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_LIST_TABLE_H_

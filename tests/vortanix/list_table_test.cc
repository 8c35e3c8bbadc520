/*
 * Checks ListTable, which gathers listed streams by file and renders them as a nine-column text
 * table. Rows go in through AddFile or AddRows; Render returns the whole text, and RenderTo hands
 * the same text out in pieces. The helpers split the rendered text into lines, and each line into
 * words with their column spans. This lets ExpectAligned check alignment by position rather than
 * by exact text, and only TotalsAreForSeveralRows pins an exact rendering.
 */
#include "vortanix/list_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vortanix {
namespace {

// The text must end with a line feed: a trailing piece without one is not returned as a line and
// fails the expectation, so a table that lacks its final newline is caught here.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the table ends with a line feed";
  return lines;
}

// Begin and End are column positions in the line, with End one past the last character, so two
// words are right-aligned when their End values match.
struct Word {
  size_t Begin;
  size_t End;
  std::string Text;
};

std::vector<Word> WordsOf(const std::string& line) {
  std::vector<Word> words;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    // find returns npos for the line's last word, and min clamps that to the line's end.
    const size_t end = std::min(line.find(' ', i), line.size());
    words.push_back({i, end, line.substr(i, end - i)});
    i = end;
  }
  return words;
}

// Every row has a word per column; numbers end where their heading ends, and
// the widths, the outcome and the name begin where theirs begin.
void ExpectAligned(const std::string& table, size_t rows) {
  const std::vector<std::string> lines = LinesOf(table);
  // One heading line, one line per row, and a totals line only when there is more than one row: 3
  // rows give 5 lines, while 1 row gives 2.
  ASSERT_EQ(lines.size(), rows + 1 + (rows > 1 ? 1 : 0));
  const std::vector<Word> heading = WordsOf(lines[0]);
  ASSERT_EQ(heading.size(), 9u);
  const std::vector<std::string> names = {"offset",     "decompressed", "widths",
                                          "compressed", "ratio",        "extent",
                                          "after",      "outcome",      "name"};
  for (size_t c = 0; c < names.size(); ++c) EXPECT_EQ(heading[c].Text, names[c]);
  // Widths, outcome and name are left-aligned, so their Begin values must match. The other six
  // columns are numbers aligned on their right edge.
  const auto flush_left = [](size_t c) { return c == 2 || c == 7 || c == 8; };
  for (size_t r = 1; r <= rows; ++r) {
    const std::vector<Word> words = WordsOf(lines[r]);
    ASSERT_EQ(words.size(), 9u) << lines[r];
    for (size_t c = 0; c < words.size(); ++c) {
      if (flush_left(c)) {
        EXPECT_EQ(words[c].Begin, heading[c].Begin) << names[c] << " in\n" << table;
      } else {
        EXPECT_EQ(words[c].End, heading[c].End) << names[c] << " in\n" << table;
      }
    }
  }
}

ListedStream Row(uint64_t offset, uint32_t size, uint8_t distance_bits, uint8_t length_bits,
                 uint64_t compressed, uint32_t extent, uint64_t after, const std::string& outcome) {
  ListedStream row;
  row.Offset = offset;
  row.Header = HeaderFacts{0, size, distance_bits, length_bits};
  row.Compressed = compressed;
  row.Extent = extent;
  row.After = after;
  row.Outcome = outcome;
  return row;
}

TEST(ListTableTest, StaysAlignedForEveryWidthPair) {
  ListTable table;
  size_t rows = 0;
  // All 65536 width pairs are covered, from 0/0 to 255/255. The decompressed size d * 65793 runs
  // from 0 up to 16777215 at d = 255, and compressed runs from 48 to 303, so every column changes
  // width somewhere.
  for (unsigned d = 0; d <= 255; ++d) {
    for (unsigned l = 0; l <= 255; ++l) {
      table.AddFile({Row(d % 2 == 0 ? 0 : 32, d * 65793u, static_cast<uint8_t>(d),
                         static_cast<uint8_t>(l), 48 + l, 20, 28, "ok")},
                    std::string("f").append(std::to_string(d)).append(".vtx"));
      ++rows;
    }
  }
  ExpectAligned(table.Render(), rows);
}

TEST(ListTableTest, StaysAlignedForEverySize) {
  ListTable table;
  table.AddFile({Row(0, 0, 0, 0, 48, 20, 28, "overrun")}, "empty.vtx");
  // Extremes at both ends: zeros in one row and UINT64_MAX in every 64-bit column of another, so
  // the columns must widen to twenty digits without losing alignment.
  table.AddFile({Row(UINT64_MAX, 16777215, 255, 255, UINT64_MAX, 16777248, UINT64_MAX,
                     "wrap+budget+overrun")},
                "huge");
  // A stream of 10 bytes in a container of 16 EiB: the ratio is long too.
  table.AddFile({Row(5, 10, 4, 4, UINT64_MAX / 2, 20, UINT64_MAX / 2 - 20, "ok")}, "c.bin");
  // A row with a default header and extent, as for bytes that are not a Vortanix stream; those
  // unread cells must render as -.
  ListedStream unknown;
  unknown.Offset = 70;
  unknown.Compressed = unknown.After = 18;
  unknown.Outcome = "not-vortanix";
  table.AddFile({unknown}, "short");
  const std::string text = table.Render();
  ExpectAligned(text, 4);
  EXPECT_NE(text.find("  -  "), std::string::npos) << "what was not read shows as -";
  EXPECT_NE(text.find(" 18446744073709551615 "), std::string::npos) << "plain decimals";
}

TEST(ListTableTest, TotalsAreForSeveralRows) {
  ListTable one;
  one.AddFile({Row(0, 10, 4, 4, 48, 20, 28, "ok")}, "a.vtx");
  // A single row gives no totals line, and the ratio is compressed over decompressed: 48 / 10 =
  // 4.800.
  EXPECT_EQ(one.Render(),
            "offset  decompressed  widths  compressed  ratio  extent  after  outcome  name\n"
            "     0            10  4/4             48  4.800      20     28  ok       a.vtx\n");

  ListTable streams;
  streams.AddFile(
      {Row(1001, 10, 4, 4, 125, 20, 105, "ok"), Row(1126, 100, 4, 4, 5023, 20, 5003, "corrupt")},
      "c.bin");
  const std::vector<std::string> lines = LinesOf(streams.Render());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[3].ends_with("  (totals of 2 streams in 1 file)")) << lines[3];
  // Totals sum each column: decompressed 10 + 100 = 110, and compressed 125 + 5023 = 5148.
  EXPECT_NE(lines[3].find(" 110 "), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find(" 5148 "), std::string::npos) << lines[3];
  EXPECT_TRUE(ListTable().Empty());
}

// A file's rows may come in parts (a scan hands them on as it finds them):
// parts of one file are one file, the same name again in a later file is
// another, and the name shows escaped.
TEST(ListTableTest, RowsInPartsBelongToTheirFile) {
  ListTable table;
  // The first argument groups rows by file. Three calls with 0, one of them empty, make one file
  // of two rows, and 1 starts a second file under the same name.
  table.AddRows(0, {Row(10, 10, 4, 4, 30, 20, 10, "ok")}, "c\x1b.bin");
  table.AddRows(0, {}, "c\x1b.bin");
  table.AddRows(0, {Row(40, 10, 4, 4, 30, 20, 10, "corrupt")}, "c\x1b.bin");
  table.AddRows(1, {Row(0, 10, 4, 4, 48, 20, 28, "ok")}, "c\x1b.bin");
  const std::vector<std::string> lines = LinesOf(table.Render());
  ASSERT_EQ(lines.size(), 5u);
  // The ESC byte in the name must show as backslash, x, 1b, never as the raw byte.
  for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(lines[i].ends_with("  c\\x1b.bin")) << lines[i];
  EXPECT_TRUE(lines[2].find("  corrupt  ") != std::string::npos) << lines[2];
  EXPECT_TRUE(lines[4].ends_with("(totals of 3 streams in 2 files)")) << lines[4];

  std::string pieces;
  size_t calls = 0;
  // RenderTo passes the text in pieces, and joined together they must equal what Render returns.
  table.RenderTo([&](std::string_view piece) {
    pieces.append(piece);
    ++calls;
  });
  EXPECT_EQ(pieces, table.Render());
  EXPECT_EQ(calls, 1u) << "a small table is one piece";
}

}  // namespace
}  // namespace vortanix

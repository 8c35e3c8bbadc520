// The progress line at many terminal widths: never as wide as the terminal,
// the richest layout that fits, names shortened in their middle, and nothing
// in a name that could move the cursor.
#include "vortanix/progress_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vortanix/terminal_text.h"

namespace vortanix {
namespace {

// One mebibyte, 2^20 bytes, the unit behind the expected "MiB" figures.
constexpr uint64_t kMiB = uint64_t{1} << 20;

ProgressFigures Figures(std::string_view name) {
  ProgressFigures figures;
  figures.Subject = name;
  figures.Done = 12 * kMiB + 300 * 1024;
  figures.Total = 16 * kMiB;
  figures.Rate = 2.1 * static_cast<double>(kMiB);
  figures.SecondsLeft = 63.2;
  return figures;
}

struct LayoutCase {
  unsigned Columns;
  std::string Line;
};

// The full line is 69 columns wide. It fits at 70 because a line must stay strictly narrower than
// the terminal. At 69 the name shrinks to the 8-column "no...txt", giving 68.
TEST(ProgressLineTest, RichestLayoutThatFitsEachWidth) {
  const ProgressFigures figures = Figures("notes.txt");
  const std::vector<LayoutCase> cases = {
      {200, "vortanix: notes.txt: 12.3 MiB of 16.0 MiB (76%), 2.1 MiB/s, 1:04 left"},
      {70, "vortanix: notes.txt: 12.3 MiB of 16.0 MiB (76%), 2.1 MiB/s, 1:04 left"},
      // Narrower: first the name is shortened, down to 8 columns.
      {69, "vortanix: no...txt: 12.3 MiB of 16.0 MiB (76%), 2.1 MiB/s, 1:04 left"},
      // Then the rate goes, and the name has room again.
      {68, "vortanix: notes.txt: 12.3 MiB of 16.0 MiB (76%), 1:04 left"},
      {59, "vortanix: notes.txt: 12.3 MiB of 16.0 MiB (76%), 1:04 left"},
      {58, "vortanix: no...txt: 12.3 MiB of 16.0 MiB (76%), 1:04 left"},
      {57, "vortanix: notes.txt: 76%, 1:04 left"},
      {30, "vortanix: notes.txt: 76%"},
      {24, "vortanix: no...txt: 76%"},
      {23, "vortanix: 76%"},
      {14, "vortanix: 76%"},
      {13, "76%"},
      {4, "76%"},
      {3, ""},
      {0, ""},
  };
  for (const LayoutCase& row : cases) {
    SCOPED_TRACE(row.Columns);
    const std::string line = FormatProgressLine(figures, row.Columns);
    EXPECT_EQ(line, row.Line);
    // At zero columns nothing can be narrower, so only the empty line is checked.
    if (row.Columns > 0) {
      EXPECT_LT(DisplayWidth(line), row.Columns);
    }
  }
}

// Sweeps every width from 1 to 240 with a one-character name and with a 150-character name that
// ends in wide characters, so each cut and each layout step is crossed.
TEST(ProgressLineTest, NeverReachesTheLastColumnAtAnyWidth) {
  const std::string long_name = std::string(150, 'n') + "/ファイル名.txt";
  for (const std::string_view name : {std::string_view("a"), std::string_view(long_name)}) {
    for (unsigned columns = 1; columns <= 240; ++columns) {
      const std::string line = FormatProgressLine(Figures(name), columns);
      ASSERT_LT(DisplayWidth(line), columns) << columns << ": " << line;
      ASSERT_EQ(line.find('\n'), std::string::npos);
    }
  }
}

TEST(ProgressLineTest, WithoutARateYetShowsNeitherRateNorTimeLeft) {
  ProgressFigures figures = Figures("a");
  figures.Rate.reset();
  figures.SecondsLeft.reset();
  figures.Done = 0;
  EXPECT_EQ(FormatProgressLine(figures, 80), "vortanix: a: 0 B of 16.0 MiB (0%)");
  // Total minus one byte still reads 99%, because the percentage is never rounded up to 100.
  figures.Done = figures.Total - 1;
  EXPECT_EQ(FormatProgressLine(figures, 80), "vortanix: a: 16.0 MiB of 16.0 MiB (99%)")
      << "100% only when done";
}

TEST(ProgressLineTest, NamesAreShortenedInTheMiddleAndMadeHarmless) {
  // Wide characters take two columns; the cut falls between characters.
  const std::string wide = "データファイル一覧表.bin";
  // Ten wide characters at two columns each plus the four of ".bin" make 24.
  EXPECT_EQ(DisplayWidth(wide), 24u);
  const std::string line = FormatProgressLine(Figures(wide), 40);
  EXPECT_EQ(line, "vortanix: データ....bin: 76%, 1:04 left");
  EXPECT_LT(DisplayWidth(line), 40u);

  // Carriage return, newline and escape are written as visible backslash escapes, so a name cannot
  // move the cursor or break the line.
  const std::string line_with_controls = FormatProgressLine(Figures("a\rb\nc\x1b[2J"), 80);
  EXPECT_EQ(line_with_controls.find_first_of("\r\n\x1b"), std::string::npos) << line_with_controls;
  EXPECT_TRUE(line_with_controls.starts_with(R"(vortanix: a\rb\nc\x1b[2J: )"))
      << line_with_controls;
}

// Below 1024 the amount is whole bytes. Above that it carries one decimal, except that 200 MiB
// shows none. 16777215 is one byte short of 16 MiB and rounds to "16.0 MiB".
TEST(ProgressLineTest, AmountsAndDurations) {
  EXPECT_EQ(ByteAmount(0), "0 B");
  EXPECT_EQ(ByteAmount(1023), "1023 B");
  EXPECT_EQ(ByteAmount(1536), "1.5 KiB");
  EXPECT_EQ(ByteAmount(16777215), "16.0 MiB");
  EXPECT_EQ(ByteAmount(200.0 * static_cast<double>(kMiB)), "200 MiB");
  EXPECT_EQ(Duration(0), "0:00");
  // Durations round up (6.2 becomes 0:07), and an hours field appears only from 3600 seconds on:
  // 3723 is 1 h 2 min 3 s.
  EXPECT_EQ(Duration(6.2), "0:07");
  EXPECT_EQ(Duration(754), "12:34");
  EXPECT_EQ(Duration(3723), "1:02:03");
}

}  // namespace
}  // namespace vortanix

// The text of the progress line: what a terminal shows while files are being
// compressed, laid out for the terminal's width.
//
// Full: "vortanix: NAME: 12.3 MiB of 16.0 MiB (76%), 2.1 MiB/s, 0:03 left".
// Where that is too wide, the name is shortened in its middle, then the rate,
// the byte counts, the time left and the name are dropped in that order,
// down to "76%". The line never reaches the terminal's last column, so that
// no terminal wraps it, and names show escaped (NameText), so that a name
// cannot move the cursor. Columns are counted as
// terminal_text.h says.
#ifndef VORTANIX_VORTANIX_PROGRESS_LINE_H_
#define VORTANIX_VORTANIX_PROGRESS_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vortanix {

struct ProgressFigures {
  std::string_view Subject;  // a file's name, or "3 files"
  uint64_t Done = 0;
  uint64_t Total = 0;
  // Bytes per second and the time left, once they can be told.
  std::optional<double> Rate;
  std::optional<double> SecondsLeft;
};

// At most `columns` - 1 columns; empty when not even the percentage fits.
std::string FormatProgressLine(const ProgressFigures& figures, unsigned columns);

// "512 B", "1.5 KiB", "12.3 MiB", "123 MiB".
std::string ByteAmount(double bytes);

// "0:07", "12:34", "1:02:03".
std::string Duration(double seconds);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_PROGRESS_LINE_H_

// The per-file work of `vortanix -d`, `-t` and `-l`.
//
// Decoding uses the exact decoder library with a console that never waits, so
// every output is byte for byte what vortanix-dec writes for the same file. A
// file that vortanix-dec rejects or fails on is an error with vortanix-dec's
// own message text; a file that decodes with the overrun, a wrap onto its
// header or an exhausted block budget is written all the same, with a warning
// that names each of them.
#ifndef VORTANIX_VORTANIX_DECODE_TASKS_H_
#define VORTANIX_VORTANIX_DECODE_TASKS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vortanix/cli_options.h"
#include "vortanix/file_report.h"

namespace vortanix {

inline constexpr std::string_view kOverrunWarning =
    "overrun: a match runs past the decompressed size; the output ends before it, where "
    "vortanix-dec shows \"r0=0; r3=1\"";
inline constexpr std::string_view kWrapWarning =
    "wrap onto the header: the stream runs past the reader's wrap point, and the header bytes "
    "were decoded as stream data";
inline constexpr std::string_view kBudgetWarning =
    "exhausted block budget: the stream needs more than the 8,355,824 bytes that the reader "
    "fetches, and the bits past them were read as zeros";

// -d (writes the output) and -t (only reports).
FileReport DecodeOne(const CliOptions& options, const std::string& input);

// -l: reads the header; the row is formatted by ListRow.
FileReport ListOne(const CliOptions& options, const std::string& input);

// The table of -l: a heading, one row per file, and a totals row for several.
std::string ListHeading();
std::string ListRow(const ListedFile& file, std::string_view name);
std::string ListTotals(uint64_t decompressed, uint64_t compressed, size_t files);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_DECODE_TASKS_H_

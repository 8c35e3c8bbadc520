// What the decoding tasks of `vortanix` say about a decoded file or stream:
// the warnings for the ways of decoding that vortanix-dec passes over, the
// details line of `-l -v`, and the row of the -l table.
#ifndef VORTANIX_VORTANIX_DECODE_REPORT_H_
#define VORTANIX_VORTANIX_DECODE_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "api/whole_file.h"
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

inline constexpr std::string_view kLastWordWarning =
    "ends inside its last word: bytes after it would change its output";

// True when the file (or the container, for a stream inside one) ended inside
// the last word that the decoder fetched, whose missing bytes the decoder's
// zero padding stood in for: the same file followed by other bytes (in an
// archive, a container) decodes differently. Never for a failed decode.
bool EndsInsideLastWord(const WholeFileDecode& decoded);

// For -t and -l, the warning kLastWordWarning for `subject` when `decoded`
// ends inside its last word. (-d writes what vortanix-dec writes and leaves
// the file alone, so it says nothing of it.)
void AddLastWordWarning(FileReport& report, const CliOptions& options, std::string_view subject,
                        const WholeFileDecode& decoded);

// A warning for `subject` for each of the overrun, the wrap onto the header
// and the exhausted budget that `decoded` met.
void AddDecodeWarnings(FileReport& report, const CliOptions& options, std::string_view subject,
                       const WholeFileDecode& decoded);

// How messages name the stream at `offset` inside `input`: "FILE: offset N".
std::string StreamSubject(std::string_view input, uint64_t offset);

// The line of -l -v: the prefix (present or not), header bytes 8, 14 and 15
// in hex, the tokens carried out (literals and matches) and the block
// crossings.
std::string DetailsLine(const WholeFileDecode& decoded);

// The -l row of a decoded stream whose header is at `offset` of its file;
// `compressed` is what the row accounts for, `after` the bytes behind the
// extent.
ListedStream ListedOf(const WholeFileDecode& decoded, uint64_t offset, uint64_t compressed,
                      uint64_t after);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_DECODE_REPORT_H_

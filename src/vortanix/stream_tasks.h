// The per-file work of `vortanix -d`, `-t` and `-l` on streams inside a
// bigger file: the one at --offset, or every one that --scan finds.
//
// Each stream is decoded from an image that begins at its header, as if the
// file began there, with the exact decoder library. The file is read once in
// pieces, in bounded memory, whatever its size. A stream that fails to decode
// (most often a magic that is only data) is reported for its offset, as a
// warning, and the scan goes on; -d writes each stream that decodes to
// FILE.<offset>, beside FILE or below --output-dir.
//
// A scan keeps nothing of a stream once it is reported: its lines and -l
// rows go to an outlet as they are found (a row once the bytes after it are
// known), so that memory stays bounded however many magics a file holds.
#ifndef VORTANIX_VORTANIX_STREAM_TASKS_H_
#define VORTANIX_VORTANIX_STREAM_TASKS_H_

#include <functional>
#include <string>
#include <string_view>

#include "vortanix/cli_options.h"
#include "vortanix/file_report.h"

namespace vortanix {

inline constexpr std::string_view kNoStreamFound = "no Vortanix stream found";

// Takes the lines and -l rows gathered so far (and clears them), in order:
// for a batch that writes them out while the file is still under way.
using ReportOutlet = std::function<void(FileReport& part)>;

// With --offset or --scan, for every mode but compressing. Without an
// outlet, everything stays in the report.
FileReport StreamsOne(const CliOptions& options, const std::string& input,
                      const ReportOutlet& outlet = {});

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_STREAM_TASKS_H_

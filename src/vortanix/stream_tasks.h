// The per-file work of `vortanix -d`, `-t` and `-l` on streams inside a
// bigger file: the one at --offset, or every one that --scan finds.
//
// Each stream is decoded from an image that begins at its header, as if the
// file began there, with the exact decoder library. The file is read once in
// pieces, in bounded memory, whatever its size. A stream that fails to decode
// (most often a magic that is only data) is reported for its offset, as a
// warning, and the scan goes on; -d writes each stream that decodes to
// FILE.<offset>, beside FILE or below --output-dir.
#ifndef VORTANIX_VORTANIX_STREAM_TASKS_H_
#define VORTANIX_VORTANIX_STREAM_TASKS_H_

#include <string>
#include <string_view>

#include "vortanix/cli_options.h"
#include "vortanix/file_report.h"

namespace vortanix {

inline constexpr std::string_view kNoStreamFound = "no Vortanix stream found";

// With --offset or --scan, for every mode but compressing.
FileReport StreamsOne(const CliOptions& options, const std::string& input);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_STREAM_TASKS_H_

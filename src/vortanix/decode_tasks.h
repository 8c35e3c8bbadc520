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

#include <string>

#include "vortanix/cli_options.h"
#include "vortanix/decode_report.h"
#include "vortanix/file_report.h"

namespace vortanix {

// -d (writes the output) and -t (only reports).
FileReport DecodeOne(const CliOptions& options, const std::string& input);

// -l: decodes the file for its row of the table (the header's offset, the
// extent, the bytes after it and the outcome); with -v a details line.
FileReport ListOne(const CliOptions& options, const std::string& input);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_DECODE_TASKS_H_

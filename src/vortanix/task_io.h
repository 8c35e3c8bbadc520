// The file side of one task of the `vortanix` tool: where its input comes
// from, where its output goes, and the input's removal after success.
//
// Outputs go through SaveFile (a temporary file beside the output, renamed
// into place when complete), which without -f refuses to replace an existing
// file. Data for standard output is handed back in the report instead, so
// that the batch writes it in input order.
#ifndef VORTANIX_VORTANIX_TASK_IO_H_
#define VORTANIX_VORTANIX_TASK_IO_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_source.h"
#include "common/byte_stream.h"
#include "vortanix/cli_options.h"
#include "vortanix/file_report.h"

namespace vortanix {

struct OutputTarget {
  bool ToStdout = false;
  std::string Path;  // the output file, unless ToStdout
};

// -o FILE; else standard output for -c or standard input; else the name
// derived from the input for the mode (FILE.vtx, or FILE without .vtx),
// below --output-dir when given. Throws EPathRefused.
OutputTarget ChooseOutput(const CliOptions& options, std::string_view input);

// As ChooseOutput, for the stream at `offset` inside `input`: FILE.<offset>.
OutputTarget ChooseStreamOutput(const CliOptions& options, std::string_view input, uint64_t offset);

// The name that messages use for a target: "(stdout)" for standard output.
std::string DisplayName(const OutputTarget& target);

// Loads the whole input ("-": standard input) into `image`, position 0, with
// the messages of LoadFile.
void LoadInput(std::string_view input, ByteStream& image);

// Opens the input ("-": standard input) to be read in pieces, with the
// messages of LoadFile.
std::unique_ptr<ByteSource> OpenInPieces(std::string_view input);

// Throws EOutputExists when the target is a file that is in the way and -f
// was not given; checked before the coding, so that none is done in vain.
void CheckOutputFree(const CliOptions& options, const OutputTarget& target);

// Writes `data` to the target (below --output-dir, the directories are made
// first), then removes the input if --rm asks for it. Failures pass on as
// Exceptions; a failed removal is a warning.
void DeliverOutput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                   std::span<const uint8_t> data, FileReport& report);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_TASK_IO_H_
